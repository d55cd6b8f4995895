// Tying agent processes to sessions by agent, folder and time.

#include "CorvaneKit/Monitor/ProcessMatcher.h"

#include <gtest/gtest.h>

#include <map>

namespace corvane {
namespace {

// The session and process times below are offsets in seconds from this instant, so only their
// differences matter.
const Date ten(1'750'000'000.0);  // "10:00:00"

SessionRecord session(const std::string& name, std::optional<Date> lastActivity,
                      const std::string& cwd = "/p", AgentKind agent = AgentKind::claude) {
    // The key built here is also the id the tests look results up by: claude with name "a" gives
    // "claude:a".
    SessionRecord record(SessionRecord::recordKey(agent, name), agent, name, "/logs/" + name);
    record.launchCwd = cwd;
    record.cwd = cwd;
    record.lastActivityAt = lastActivity;
    return record;
}

AgentProcess process(std::int32_t pid, std::optional<Date> started,
                     std::optional<std::string> cwd = "/p", AgentKind agent = AgentKind::claude,
                     std::vector<std::string> args = {"agent"}) {
    // The parent is pid 1 and the terminal is left empty, as the tests vary neither of them.
    return {pid,     1,           agent, "/usr/bin/agent", std::move(args), std::move(cwd),
            started, std::nullopt};
}

struct Matching {
    Matching(std::vector<SessionRecord> records, std::vector<AgentProcess> processes)
        : records(std::move(records)), processes(std::move(processes)) {}

    std::vector<SessionRecord> records;
    std::vector<AgentProcess> processes;
    bool scanSucceeded = true;
    // Handed to every match and kept between calls of run(), so a second run on the same Matching
    // remembers what the first one saw alive. That memory is what separates dead from unknown.
    std::unordered_set<std::string> everAlive;

    // By record id.
    std::map<std::string, SessionLiveness> run() {
        // The pointers lead into records, which must not grow or shrink until match returns. The
        // result has one entry per pointer in the same order, so index i below belongs to
        // records[i].
        std::vector<const SessionRecord*> pointers;
        for (const auto& record : records) pointers.push_back(&record);
        const auto liveness = ProcessMatcher::match(pointers, processes, scanSucceeded, everAlive);
        std::map<std::string, SessionLiveness> byID;
        for (std::size_t i = 0; i < records.size(); ++i) byID[records[i].id] = liveness[i];
        return byID;
    }
};

const SessionLiveness alive(std::int32_t pid) { return {Liveness::alive, pid}; }
const SessionLiveness unknown{Liveness::unknown, std::nullopt};
const SessionLiveness dead{Liveness::dead, std::nullopt};

TEST(ProcessMatcher, TheProcessClaimsTheMostRecentSessionOfItsFolder) {
    // Session a was active 5 minutes after the process started, b 10 minutes before it. The
    // process claims a, and b stays unknown rather than dead because it has never been seen alive.
    Matching m{{session("a", ten.addingSeconds(300)), session("b", ten.addingSeconds(-600))},
               {process(7, ten)}};
    auto result = m.run();
    EXPECT_EQ(result["claude:a"], alive(7));
    EXPECT_EQ(result["claude:b"], unknown);
    EXPECT_TRUE(m.everAlive.contains("claude:a"));

    // Once it was seen alive, a session that is no longer claimed is dead.
    m.processes.clear();
    result = m.run();
    EXPECT_EQ(result["claude:a"], dead);
    EXPECT_EQ(result["claude:b"], unknown);
}

TEST(ProcessMatcher, ASessionMayBeClaimedUpToTwoMinutesBeforeTheProcessStarted) {
    // The limit itself is included: activity 120 s before the start still counts, 121 s does not.
    for (const auto& [offset, claimed] :
         {std::pair{-90.0, true}, {-120.0, true}, {-121.0, false}}) {
        Matching m{{session("a", ten.addingSeconds(offset))}, {process(7, ten)}};
        EXPECT_EQ(m.run()["claude:a"], claimed ? alive(7) : unknown) << offset;
    }
}

TEST(ProcessMatcher, WithoutAStartTimeAnyActiveSessionQualifies) {
    // The activity lies 9000 s back, far outside the two minutes, yet it qualifies because there
    // is no start time to measure from.
    Matching m{{session("a", ten.addingSeconds(-9000)), session("b", std::nullopt)},
               {process(7, std::nullopt)}};
    auto result = m.run();
    EXPECT_EQ(result["claude:a"], alive(7));
    EXPECT_EQ(result["claude:b"], unknown) << "a session without activity is never claimed";
}

TEST(ProcessMatcher, TheNewestOfTwoProcessesClaimsTheOneSession) {
    // Both processes could claim the session. Pid 8 started 60 s later and wins, although it comes
    // second in the list.
    Matching m{{session("a", ten.addingSeconds(600))},
               {process(7, ten), process(8, ten.addingSeconds(60))}};
    EXPECT_EQ(m.run()["claude:a"], alive(8));
}

TEST(ProcessMatcher, EitherTheLaunchFolderOrTheCurrentFolderMatches) {
    SessionRecord moved = session("a", ten);
    // launchCwd stays "/p", so the two folders differ and each one has to match by itself.
    moved.cwd = "/p/sub";
    for (const std::string folder : {"/p", "/p/sub"}) {
        Matching m{{moved}, {process(7, ten, folder)}};
        EXPECT_EQ(m.run()["claude:a"], alive(7)) << folder;
    }
    Matching other{{moved}, {process(7, ten, "/q")}};
    EXPECT_EQ(other.run()["claude:a"], unknown);
}

TEST(ProcessMatcher, ProcessesWithoutAFolderAndServersClaimNothing) {
    // Each process drops out for its own reason: no folder, the root folder, and the "mcp"
    // subcommand. The last one runs in the session's own folder, so its arguments alone rule it
    // out.
    Matching m{{session("a", ten)},
               {process(7, ten, std::nullopt), process(8, ten, "/"),
                process(9, ten, "/p", AgentKind::claude, {"claude", "mcp"})}};
    EXPECT_EQ(m.run()["claude:a"], unknown);
}

TEST(ProcessMatcher, ACodexServerKeepsSessionsFromBeingDeclaredDead) {
    Matching m{{session("c", ten, "/p", AgentKind::codex)},
               {process(7, ten, "/p", AgentKind::codex)}};
    EXPECT_EQ(m.run()["codex:c"], alive(7));
    // The server runs in another folder and claims nothing, but while it lives the session,
    // already seen alive, is held at unknown. Once the server is gone too, the same session is
    // dead.
    m.processes = {process(8, ten, "/srv", AgentKind::codex, {"codex", "app-server"})};
    EXPECT_EQ(m.run()["codex:c"], unknown);
    m.processes.clear();
    EXPECT_EQ(m.run()["codex:c"], dead);
}

TEST(ProcessMatcher, AfterAFailedScanNothingIsDead) {
    Matching m{{session("a", ten)}, {process(7, ten)}};
    m.run();
    m.processes.clear();
    // The session was seen alive and the process list is empty, which would mean dead after a good
    // scan. With a failed scan the empty list proves nothing, so the answer is unknown.
    m.scanSucceeded = false;
    EXPECT_EQ(m.run()["claude:a"], unknown);
}

TEST(ProcessMatcher, OnlyProcessesOfTheSessionsAgentClaimIt) {
    Matching m{{session("a", ten)}, {process(7, ten, "/p", AgentKind::gemini)}};
    EXPECT_EQ(m.run()["claude:a"], unknown);
}

TEST(ProcessMatcher, SubagentsAreNeverClaimed) {
    SessionRecord sub = session("P/agent-1", ten);
    sub.isSubagent = true;
    Matching m{{sub}, {process(7, ten)}};
    // Agent, folder and time all fit here, so the subagent flag alone prevents the claim. The
    // empty everAlive shows that such a session cannot turn dead later either.
    EXPECT_EQ(m.run()["claude:P/agent-1"], unknown);
    EXPECT_TRUE(m.everAlive.empty());
}

}  // namespace
}  // namespace corvane
