// One session's snapshot from its record, with its sub-agents rolled in.

#include "CorvaneKit/Monitor/SnapshotBuilder.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// An active status without a finish reason, for tests in which the session has not ended.
const DerivedStatus working{SessionStatus::working, "Thinking"};

SessionRecord record(const std::string& sessionId) {
    SessionRecord r(SessionRecord::recordKey(AgentKind::claude, sessionId), AgentKind::claude,
                    sessionId, "/logs/" + sessionId + ".jsonl");
    return r;
}

// The flag and the parent's id are what mark a record as a sub-agent. The name is joined to the
// parent's id so that siblings get different record keys.
SessionRecord subagent(const std::string& parent, const std::string& name) {
    SessionRecord r = record(parent + "/" + name);
    r.isSubagent = true;
    r.parentSessionId = parent;
    return r;
}

// Puts the whole amount under one model and one day, so the total and both breakdowns agree and
// can be summed by hand.
CostBreakdown cost(double total, const std::string& model, const std::string& day) {
    CostBreakdown c;
    c.total = total;
    c.byModel[model] = total;
    c.byDay[day] = total;
    return c;
}

TEST(SnapshotBuilder, AParentSumsItsSubagentsButNotTheirTurns) {
    SessionRecord parent = record("P");
    parent.launchCwd = "/home/u/shop";
    parent.turnCount = 3;
    parent.customTitle = "Deploy flag";
    parent.ledger.add({100, 10, 0, 0, 0, 0, 0}, "claude-opus-4-6", "2025-06-15",
                      PriceTier::standard);
    parent.recordFileChange("/a.ts", FileChange::Kind::created);
    parent.toolCounts = {{"Edit", 2}};

    SessionRecord one = subagent("P", "one");
    one.turnCount = 5;
    one.ledger.add({7, 3, 0, 0, 0, 0, 0}, "claude-haiku-4-5", "2025-06-15", PriceTier::standard);
    one.recordFileChange("/a.ts", FileChange::Kind::edited);
    one.recordFileChange("/b.ts", FileChange::Kind::edited);
    one.toolCounts = {{"Edit", 1}, {"Read", 4}};
    SessionRecord two = subagent("P", "two");
    // This child has usage only in its fallback ledger, so it reaches the sums only if the
    // effective ledger of each child is used.
    two.fallbackLedger.add({1, 1, 0, 0, 0, 0, 0}, "claude-opus-4-6", "2025-06-16",
                           PriceTier::standard);
    two.recordFileChange("/b.ts", FileChange::Kind::deleted);

    const CostBreakdown own = cost(1.0, "claude-opus-4-6", "2025-06-15");
    const CostBreakdown oneCost = cost(0.25, "claude-haiku-4-5", "2025-06-15");
    CostBreakdown twoCost = cost(0.5, "claude-opus-4-6", "2025-06-16");
    twoCost.unpricedModels = {"zeta", "alpha"};
    twoCost.usesEstimates = true;
    // Children are passed as pointers, so the records and costs have to outlive the call to build.
    const std::vector<SnapshotBuilder::Child> children{{&one, &oneCost}, {&two, &twoCost}};

    const SessionSnapshot s =
        SnapshotBuilder::build(parent, working, {Liveness::alive, 42}, own, children, nullptr);
    EXPECT_EQ(s.title, "Deploy flag");
    EXPECT_EQ(s.projectName, "shop");
    EXPECT_EQ(s.turnCount, 3);
    EXPECT_EQ(s.subagentCount, 2);
    // Input is 100 + 7 + 1 and output is 10 + 3 + 1, while the turn count above stays at the
    // parent's own 3.
    EXPECT_EQ(s.usage.input, 108);
    EXPECT_EQ(s.usage.output, 14);
    // The total is 1.0 + 0.25 + 0.5. June 15 gets 1.0 + 0.25, and the opus model gets 1.0 + 0.5
    // across two days.
    EXPECT_DOUBLE_EQ(s.cost, 1.75);
    EXPECT_DOUBLE_EQ(s.costByDay.at("2025-06-15"), 1.25);
    EXPECT_DOUBLE_EQ(s.costByModel.at("claude-opus-4-6"), 1.5);
    EXPECT_EQ(s.unpricedModels, (std::vector<std::string>{"alpha", "zeta"}));
    EXPECT_TRUE(s.usesEstimatedPrices);
    // The parent's model comes first and repeats are dropped, so the second child's opus usage
    // adds no entry.
    EXPECT_EQ(s.models, (std::vector<std::string>{"claude-opus-4-6", "claude-haiku-4-5"}));
    EXPECT_EQ(s.model, "claude-opus-4-6");
    ASSERT_EQ(s.filesChanged.size(), 2u);
    // The first record to list a path decides its row. The child's edit of /a.ts changes neither
    // kind nor count, and the second child's deletion of /b.ts is passed over. Tool counts, by
    // contrast, are added up: Edit is 2 + 1.
    EXPECT_EQ(s.filesChanged[0], (FileChange{"/a.ts", FileChange::Kind::created, 1}));
    EXPECT_EQ(s.filesChanged[1], (FileChange{"/b.ts", FileChange::Kind::edited, 1}));
    EXPECT_EQ(s.toolCounts, (ToolCounts{{"Edit", 3}, {"Read", 4}}));
    EXPECT_EQ(s.liveness, Liveness::alive);
    EXPECT_EQ(s.processID, 42);
    EXPECT_EQ(s.finishedAt, std::nullopt);
}

TEST(SnapshotBuilder, ASnapshotSharesTheRecordsFileListAndKeepsItWhenTheRecordChanges) {
    SessionRecord parent = record("P");
    parent.recordFileChange("/a.ts", FileChange::Kind::created);
    const SessionSnapshot alone =
        SnapshotBuilder::build(parent, working, {}, CostBreakdown{}, {}, nullptr);
    // With nothing to merge, the snapshot takes the list without copying its rows.
    EXPECT_TRUE(alone.filesChanged.sharesBufferWith(parent.filesChanged));

    SessionRecord child = subagent("P", "one");
    child.recordFileChange("/a.ts", FileChange::Kind::edited);
    const CostBreakdown none;
    // The child's only file is already in the parent's list, so rolling it in adds no row and the
    // buffer can still be shared.
    const std::vector<SnapshotBuilder::Child> sameFiles{{&child, &none}};
    const SessionSnapshot rolledUp =
        SnapshotBuilder::build(parent, working, {}, none, sameFiles, nullptr);
    EXPECT_TRUE(rolledUp.filesChanged.sharesBufferWith(parent.filesChanged));

    // Changing the record must first give it a buffer of its own, or the snapshot already built
    // would change with it.
    parent.recordFileChange("/a.ts", FileChange::Kind::deleted);
    parent.recordFileChange("/b.ts", FileChange::Kind::created);
    EXPECT_EQ(alone.filesChanged,
              (std::vector<FileChange>{{"/a.ts", FileChange::Kind::created, 1}}));
    EXPECT_EQ(parent.filesChanged,
              (std::vector<FileChange>{{"/a.ts", FileChange::Kind::deleted, 2},
                                       {"/b.ts", FileChange::Kind::created, 1}}));
}

TEST(SnapshotBuilder, ASubagentTakesItsParentsFolderTitleAndBranch) {
    SessionRecord parent = record("P");
    parent.cwd = "/home/u/garden";
    parent.gitBranch = "main";
    parent.firstPrompt = "Water the plants";
    SessionRecord sub = subagent("P", "one");
    // The sub-agent has no folder, title or branch of its own, so these values can only come from
    // the parent passed last.
    const SessionSnapshot s =
        SnapshotBuilder::build(sub, working, {}, CostBreakdown{}, {}, &parent);
    EXPECT_EQ(s.projectPath, "/home/u/garden");
    EXPECT_EQ(s.projectName, "garden");
    EXPECT_EQ(s.title, "Sub-agent of Water the plants");
    EXPECT_EQ(s.gitBranch, "main");
    EXPECT_TRUE(s.countedInParent);
}

TEST(SnapshotBuilder, ASubagentWithoutItsParentIsTitledAfterItsOwnProject) {
    SessionRecord sub = subagent("P", "one");
    sub.launchCwd = "/home/u/attic";
    const SessionSnapshot s =
        SnapshotBuilder::build(sub, working, {}, CostBreakdown{}, {}, nullptr);
    EXPECT_EQ(s.title, "Sub-agent of attic");
    // The record still names its parent, but the flag depends on the parent being passed in.
    EXPECT_FALSE(s.countedInParent);
}

TEST(SnapshotBuilder, AFinishedSessionShowsItsFinishTimeOrElseItsLastActivity) {
    SessionRecord r = record("S");
    r.lastActivityAt = Date(500);
    const DerivedStatus done{SessionStatus::done, "Agent exited", FinishReason::processExited};
    // No finish time is recorded yet, so the last activity stands in for it.
    EXPECT_EQ(SnapshotBuilder::build(r, done, {}, {}, {}, nullptr).finishedAt, Date(500));
    // The recorded finish time wins even though it is earlier than the last activity.
    r.finishedAt = Date(400);
    EXPECT_EQ(SnapshotBuilder::build(r, done, {}, {}, {}, nullptr).finishedAt, Date(400));
    // An active status hides the finish time although the record still holds one.
    EXPECT_EQ(SnapshotBuilder::build(r, working, {}, {}, {}, nullptr).finishedAt, std::nullopt);
}

}  // namespace
}  // namespace corvane
