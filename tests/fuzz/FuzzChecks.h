/*
 * Supplies the fuzz targets with their input views, their work folder and the checks they run on
 * results. A target views the raw bytes as text, usually cuts them into padded lines for a parser
 * that fills a SessionRecord, and passes the finished record to checkRecord. That function goes
 * down through the ledgers, tools and messages to the small checks, which all end in FUZZ_CHECK.
 * An unset optional passes, since absence is a valid reading.
 */
#pragma once

// What every fuzz target asserts about the values a reader hands on. A failed check aborts, so
// libFuzzer keeps the input and a replay test fails on it.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include <simdjson.h>

#include "CorvaneKit/Model/SessionRecord.h"
#include "CorvaneKit/Model/TokenUsage.h"
#include "CorvaneKit/Support/Utf8.h"

// A macro, so the message names the caller's file, line and condition. The do-while makes it one
// statement, which lets it follow an if without braces, and it does not depend on NDEBUG as assert
// does.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

namespace corvane::fuzz {

inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A fresh folder of this fuzzing process, made on first use and reused for every input.
inline std::filesystem::path makeWorkFolder(const char* name) {
    // mkdtemp replaces the X's in place, so the pattern must be a writable string, and afterwards
    // it holds the real path that is returned. Each call makes another folder; callers get the
    // reuse by keeping the result in a static.
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("corvane-fuzz-" + std::string(name) + "-XXXXXX"))
            .string();
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    return pattern;
}

inline void checkText(std::string_view text) { FUZZ_CHECK(isWellFormedUtf8(text)); }

inline void checkOptionalText(const std::optional<std::string>& text) {
    if (text) checkText(*text);
}

inline void checkDate(const std::optional<Date>& date) {
    // isfinite turns down infinities as well as NaN.
    if (date) FUZZ_CHECK(std::isfinite(date->secondsSince1970));
}

inline void checkUsage(const TokenUsage& usage) {
    for (const std::int64_t count :
         {usage.input, usage.output, usage.cacheWrite5m, usage.cacheWrite1h, usage.cacheRead,
          usage.reasoning, usage.webSearches})
        FUZZ_CHECK(count >= 0);
}

inline void checkLedger(const UsageLedger& ledger) {
    for (const auto& [key, usage] : ledger.buckets) {
        checkText(key);
        checkUsage(usage);
    }
    // Checked apart from the buckets, since counts that are each in range do not prove that their
    // sum is.
    checkUsage(ledger.total());
}

// No counter below zero, no text that is not UTF-8, no date that is not a number.
inline void checkRecord(const SessionRecord& record) {
    for (const auto* text :
         {&record.cwd, &record.launchCwd, &record.projectLabel, &record.gitBranch,
          &record.customTitle, &record.aiTitle, &record.firstPrompt, &record.lastPrompt,
          &record.lastAssistantText, &record.lastErrorText, &record.currentModel,
          &record.parentSessionId, &record.summaryPath})
        checkOptionalText(*text);
    checkText(record.sessionId);
    checkText(record.displayTitle());
    checkText(record.projectName());
    for (const auto* date : {&record.startedAt, &record.lastActivityAt, &record.turnStartedAt,
                             &record.phaseSince, &record.finishedAt})
        checkDate(*date);
    checkLedger(record.ledger);
    checkLedger(record.fallbackLedger);
    if (record.lastCumulativeUsage) checkUsage(*record.lastCumulativeUsage);
    FUZZ_CHECK(record.turnCount >= 0);
    for (const auto& [name, count] : record.toolCounts) {
        checkText(name);
        FUZZ_CHECK(count >= 0);
    }
    for (const auto& change : record.filesChanged) {
        checkText(change.path);
        FUZZ_CHECK(change.edits >= 0);
    }
    for (const auto& tool : record.pendingTools) {
        checkText(tool.name);
        checkDate(tool.since);
    }
    for (const auto& message : record.recentMessages) {
        checkText(message.model);
        checkUsage(message.usage);
    }
    // A list exactly at its cap passes; one entry more aborts.
    FUZZ_CHECK(record.recentMessages.size() <= SessionRecord::maxRecentMessages);
    FUZZ_CHECK(record.recentToolIDs.size() <= SessionRecord::maxRecentToolIDs);
    FUZZ_CHECK(record.filesChanged.size() <= SessionRecord::maxFilesTracked);
}

// Calls `onLine` for each line of `text`, with the padding simdjson reads past a line's end.
template <typename OnLine>
void forEachPaddedLine(std::string_view text, OnLine onLine) {
    // One buffer serves all lines, so the view given to onLine holds only until that call returns.
    std::string buffer;
    std::size_t start = 0;
    // The bound is inclusive, so empty text still yields one empty line and a final newline yields
    // an empty last line. For "a\nb", size 3, the lines are "a" and "b" and start ends at 4; for
    // "a\n", size 2, start 2 gives one more, empty line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        buffer.assign(text.substr(start, end - start));
        // Taken before the padding is added, so the zeros count as capacity and not as part of the
        // line.
        const std::size_t length = buffer.size();
        buffer.append(simdjson::SIMDJSON_PADDING, '\0');
        onLine(simdjson::padded_string_view(buffer.data(), length, buffer.size()));
        start = end + 1;
    }
}

}  // namespace corvane::fuzz
