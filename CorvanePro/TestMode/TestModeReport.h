#pragma once
// The self-test's outcome: one record per decided step and the report written at the end, in the
// byte layout of golden-path-report.json.

#include <optional>
#include <string>
#include <vector>

#include "CorvaneKit/Notifications/NotificationIntent.h"
#include "CorvaneKit/Support/Date.h"

namespace corvane {

struct TestModeStep {
    // Unique within a run.
    std::string name;
    bool passed = false;
    // From the start of the run to the moment the outcome was decided.
    double seconds = 0;
    std::string detail;

    bool operator==(const TestModeStep&) const = default;
};

struct TestModeReport {
    bool passed = false;
    std::vector<TestModeStep> steps;
    std::vector<NotificationIntent> notifications;
    std::optional<std::string> summaryPath;
    Date startedAt;
    Date finishedAt;
    std::string note;

    // Pretty printed with sorted keys, " : " and "\/", dates to the second in UTC, no line feed
    // at the end; "summaryPath" left out when absent. None when a text is not valid UTF-8 or a
    // number is not finite.
    std::optional<std::string> encoded() const;
};

}  // namespace corvane
