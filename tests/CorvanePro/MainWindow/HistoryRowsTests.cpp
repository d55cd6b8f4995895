#include "CorvanePro/MainWindow/HistoryRows.h"

#include <gtest/gtest.h>

#include "CorvanePro/Support/DisplayTime.h"
#include "tests/CorvanePro/Support/QtPrinters.h"
#include "tests/CorvanePro/Support/Sessions.h"
#include "tests/TestSupport/ScopedTimeZone.h"

namespace corvane {
namespace {

using testing::makeSession;
using testing::referenceNow;

std::vector<QString> ids(const std::vector<HistoryRow>& rows) {
    std::vector<QString> list;
    for (const HistoryRow& row : rows) list.push_back(row.id);
    return list;
}

std::vector<SessionSnapshot> sessions() {
    auto working = makeSession("w", AgentKind::claude, SessionStatus::working, "payments-api",
                               "Refactor the retry loop", 4.2, 1800, 60);
    working.gitBranch = "feature/ledger";
    auto waiting = makeSession("q", AgentKind::codex, SessionStatus::waiting, "storefront",
                               "Approve the migration", 0.8, 900, 120);
    waiting.firstPrompt = "Please run the Database migration";
    auto errored = makeSession("e", AgentKind::gemini, SessionStatus::errored, "infra",
                               "Plan the upgrade", 0.3, 1500, 300);
    auto done = makeSession("d", AgentKind::claude, SessionStatus::done, "handbook",
                            "Rewrite the guide", 1.9, 2400, 600);
    done.summaryPath = "/home/dev/Documents/summary.md";
    return {working, waiting, errored, done};
}

TEST(HistoryRowsTest, FiltersAndSearchPickTheRows) {
    struct Case {
        const char* name;
        HistoryFilter filter;
        std::optional<AgentKind> agent;
        QString search;
        std::vector<QString> expected;
    };
    const std::vector<Case> cases{
        {"all", HistoryFilter::all, {}, "", {"claude:w", "codex:q", "gemini:e", "claude:d"}},
        {"running", HistoryFilter::active, {}, "", {"claude:w", "codex:q"}},
        {"finished leaves errors out", HistoryFilter::finished, {}, "", {"claude:d"}},
        {"errors", HistoryFilter::errored, {}, "", {"gemini:e"}},
        {"agent", HistoryFilter::all, AgentKind::claude, "", {"claude:w", "claude:d"}},
        {"spaces only match all",
         HistoryFilter::all,
         {},
         " \t ",
         {"claude:w", "codex:q", "gemini:e", "claude:d"}},
        {"project, trimmed", HistoryFilter::all, {}, "  INFRA ", {"gemini:e"}},
        {"title", HistoryFilter::all, {}, "guide", {"claude:d"}},
        {"first prompt", HistoryFilter::all, {}, "database", {"codex:q"}},
        {"branch in capitals", HistoryFilter::all, {}, "LEDGER", {"claude:w"}},
        {"filter and search together", HistoryFilter::finished, {}, "infra", {}},
        {"nothing", HistoryFilter::all, {}, "zebra", {}},
    };
    for (const Case& c : cases) {
        HistoryQuery query;
        query.filter = c.filter;
        query.agent = c.agent;
        EXPECT_EQ(ids(query.rows(sessions(), c.search, referenceNow)), c.expected) << c.name;
    }
}

TEST(HistoryRowsTest, RowsFallBackForMissingTimes) {
    auto s = makeSession("x", AgentKind::codex, SessionStatus::done, "p", "t", 1);
    s.usage = TokenUsage(10, 20, 3, 4, 5, 1000, 7);
    const HistoryRow full(s, referenceNow);
    EXPECT_EQ(full.agentName, "Codex");
    EXPECT_EQ(full.statusRank, 3);
    EXPECT_EQ(full.tokens, 42);
    EXPECT_FALSE(full.hasSummary);
    EXPECT_EQ(full.started, *s.startedAt);

    s.startedAt.reset();
    const HistoryRow noStart(s, referenceNow);
    EXPECT_EQ(noStart.started, *s.lastActivityAt);
    s.lastActivityAt.reset();
    const HistoryRow neither(s, referenceNow);
    EXPECT_EQ(neither.started, Date::distantPast());
    EXPECT_EQ(neither.lastActivity, Date::distantPast());
}

TEST(HistoryRowsTest, SortIsStableOverItsKeysAndFollowsHeaderClicks) {
    auto list = sessions();
    auto noActivity = makeSession("n", AgentKind::codex, SessionStatus::done, "alpha", "t", 1.9);
    noActivity.lastActivityAt.reset();
    noActivity.startedAt = referenceNow.addingTimeInterval(-30);
    list.push_back(noActivity);
    HistoryQuery query;
    // Newest first; no activity sorts by its start.
    EXPECT_EQ(ids(query.rows(list, "", referenceNow)),
              (std::vector<QString>{"codex:n", "claude:w", "codex:q", "gemini:e", "claude:d"}));

    query.sortBy(HistoryKey::status);
    EXPECT_EQ(ids(query.rows(list, "", referenceNow)),
              (std::vector<QString>{"codex:q", "claude:w", "gemini:e", "codex:n", "claude:d"}));
    query.sortBy(HistoryKey::status);
    EXPECT_EQ(ids(query.rows(list, "", referenceNow)),
              (std::vector<QString>{"codex:n", "claude:d", "gemini:e", "claude:w", "codex:q"}));

    // Equal costs keep the order of the previous key.
    query.sortBy(HistoryKey::cost);
    EXPECT_EQ(ids(query.rows(list, "", referenceNow)),
              (std::vector<QString>{"gemini:e", "codex:q", "codex:n", "claude:d", "claude:w"}));
    EXPECT_EQ(query.sortOrder.size(), 3u);
}

TEST(HistoryRowsTest, StartedTextsAndCounts) {
    test::ScopedTimeZone zone("Europe/Berlin");
    // referenceNow is 11:24 in Berlin.
    EXPECT_EQ(startedText(Date::distantPast(), referenceNow), "—");
    EXPECT_EQ(startedText(referenceNow.addingTimeInterval(-3600), referenceNow), "10:24 AM");
    EXPECT_EQ(startedText(referenceNow.addingTimeInterval(-86400), referenceNow), "Mar 13");
    EXPECT_EQ(startedText(referenceNow.addingTimeInterval(-86400 * 400), referenceNow),
              "Feb 8, 2024");

    EXPECT_EQ(sessionCountText(1), "1 session");
    EXPECT_EQ(sessionCountText(0), "0 sessions");
    EXPECT_EQ(sessionCountText(1234), "1,234 sessions");
}

}  // namespace
}  // namespace corvane
