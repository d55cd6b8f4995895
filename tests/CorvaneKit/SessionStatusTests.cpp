/*
 * Checks each session status against a table of its raw value, labels, flags and rank, then sorts
 * by rank and looks up raw values of the liveness and finish reason enums as well. Raw status
 * values are also what an encoded session record holds, so renaming one makes stored records fail
 * to decode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CorvaneKit/Model/SessionStatus.h"

using namespace corvane;

TEST(SessionStatus, LabelsAndFlags) {
    struct Row {
        SessionStatus status;
        std::string_view raw, label, shortLabel;
        bool active;
        int rank;
    };
    const Row rows[] = {
        {SessionStatus::working, "working", "Working", "Working", true, 1},
        {SessionStatus::waiting, "waiting", "Waiting for input", "Waiting", true, 0},
        {SessionStatus::done, "done", "Done", "Done", false, 3},
        {SessionStatus::errored, "errored", "Errored", "Error", false, 2},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(rawValue(row.status), row.raw);
        EXPECT_EQ(fromRawValue<SessionStatus>(row.raw), row.status);
        EXPECT_EQ(label(row.status), row.label);
        EXPECT_EQ(shortLabel(row.status), row.shortLabel);
        EXPECT_EQ(isActive(row.status), row.active);
        // Active and finished must be exact opposites: no status may be both or neither.
        EXPECT_NE(isActive(row.status), isFinished(row.status));
        EXPECT_EQ(sortRank(row.status), row.rank);
    }
}

TEST(SessionStatus, SortRankOrdersByUrgency) {
    auto statuses = allCases<SessionStatus>();
    // std::sort is not stable, so the result is fixed only because no two statuses share a rank.
    std::sort(statuses.begin(), statuses.end(),
              [](auto a, auto b) { return sortRank(a) < sortRank(b); });
    EXPECT_EQ(statuses, (std::array{SessionStatus::waiting, SessionStatus::working,
                                    SessionStatus::errored, SessionStatus::done}));
}

TEST(SessionStatus, RawValuesAreExact) {
    // Matching is case-sensitive, and "Working" is the label, not the raw value.
    EXPECT_FALSE(fromRawValue<SessionStatus>("Working").has_value());
    EXPECT_EQ(fromRawValue<Liveness>("unknown"), Liveness::unknown);
    EXPECT_FALSE(fromRawValue<Liveness>("Alive").has_value());
    EXPECT_EQ(fromRawValue<FinishReason>("processExited"), FinishReason::processExited);
    EXPECT_EQ(rawValue(FinishReason::idleTimeout), "idleTimeout");
    EXPECT_FALSE(fromRawValue<FinishReason>("processexited").has_value());
}
