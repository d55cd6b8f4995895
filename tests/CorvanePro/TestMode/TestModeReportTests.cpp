/*
 * Pins the exact text a test-mode report encodes to, so that a change in key order, spacing,
 * escaping or date form shows up as a failed comparison. One test covers a filled report, the
 * other an empty one and one that cannot be encoded.
 */
#include <gtest/gtest.h>

#include "CorvanePro/TestMode/TestModeReport.h"

using namespace corvane;

TEST(TestModeReport, EncodesInThePlatformLayoutWithSortedKeys) {
    // The values are picked for their edge cases. The fractions .75 and .9 are cut, not rounded,
    // so both dates read 15:06:40, and 12.0 prints as 12 while 0.25 keeps its digits. The line
    // break and the slashes are escaped, but the curly quotes stay as they are.
    const TestModeReport report{
        .passed = true,
        .steps = {{"launch", true, 0.25, "App started"},
                  {"summary-written", false, 12.0, "Summary at /tmp/S/a.md"}},
        .notifications = {{NotificationKind::waitingForInput, "claude:6f1c", "\u201Cx\u201D",
                           "line one\nline two", Date(1'750'000'000.75)}},
        .summaryPath = "/tmp/S/a.md",
        .startedAt = Date(1'750'000'000.9),
        .finishedAt = Date(1'750'000'012),
        .note = "Test mode.",
    };
    EXPECT_EQ(*report.encoded(),
              "{\n"
              "  \"finishedAt\" : \"2025-06-15T15:06:52Z\",\n"
              "  \"note\" : \"Test mode.\",\n"
              "  \"notifications\" : [\n"
              "    {\n"
              "      \"body\" : \"line one\\nline two\",\n"
              "      \"date\" : \"2025-06-15T15:06:40Z\",\n"
              "      \"kind\" : \"waitingForInput\",\n"
              "      \"sessionID\" : \"claude:6f1c\",\n"
              "      \"title\" : \"\u201Cx\u201D\"\n"
              "    }\n"
              "  ],\n"
              "  \"passed\" : true,\n"
              "  \"startedAt\" : \"2025-06-15T15:06:40Z\",\n"
              "  \"steps\" : [\n"
              "    {\n"
              "      \"detail\" : \"App started\",\n"
              "      \"name\" : \"launch\",\n"
              "      \"passed\" : true,\n"
              "      \"seconds\" : 0.25\n"
              "    },\n"
              "    {\n"
              "      \"detail\" : \"Summary at \\/tmp\\/S\\/a.md\",\n"
              "      \"name\" : \"summary-written\",\n"
              "      \"passed\" : false,\n"
              "      \"seconds\" : 12\n"
              "    }\n"
              "  ],\n"
              "  \"summaryPath\" : \"\\/tmp\\/S\\/a.md\"\n"
              "}");
}

// A default report still encodes: dates fall at the epoch, empty arrays keep a blank line between
// their brackets, and the summary key is missing rather than null.
TEST(TestModeReport, LeavesOutAnAbsentSummaryPathAndFailsOnBrokenText) {
    TestModeReport report;
    EXPECT_EQ(*report.encoded(),
              "{\n"
              "  \"finishedAt\" : \"1970-01-01T00:00:00Z\",\n"
              "  \"note\" : \"\",\n"
              "  \"notifications\" : [\n"
              "\n"
              "  ],\n"
              "  \"passed\" : false,\n"
              "  \"startedAt\" : \"1970-01-01T00:00:00Z\",\n"
              "  \"steps\" : [\n"
              "\n"
              "  ]\n"
              "}");
    // The byte FF cannot occur in UTF-8, so one bad detail makes the whole encoding fail.
    report.steps.push_back({"launch", false, 1, "bad \xFF byte"});
    EXPECT_FALSE(report.encoded());
}
