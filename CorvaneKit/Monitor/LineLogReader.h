#pragma once
// Reads the new lines of one Claude Code or Codex log into a working copy of its session record.
// Pure apart from reading the file, so the first indexing can run it on worker threads.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "CorvaneKit/Logs/FileCursor.h"
#include "CorvaneKit/Model/SessionRecord.h"
#include "CorvaneKit/Monitor/LogSource.h"
#include "CorvaneKit/Monitor/SessionLogParsers.h"

namespace corvane {

struct LineLogReader {
    static constexpr std::int64_t chunkSize = 1 << 20;

    // Where to resume a file: absent reads it from the start; `reset` tells that the file was
    // replaced or truncated since `stored` was taken. A file that cannot be stat'ed keeps its
    // cursor, so a brief failure does not restart it.
    struct Resume {
        std::optional<FileCursor> cursor;
        bool reset = false;
    };
    static Resume resume(const std::string& path, const std::optional<FileCursor>& stored);

    struct Outcome {
        FileCursor cursor;
        bool consumedBytes = false;
        // The record to store: an existing one that changed, or a new one with an activity time
        // or some usage. Absent otherwise.
        std::optional<SessionRecord> record;
        bool isNew = false;
    };

    // The stored cursor of a file path, if any.
    using CursorLookup = std::function<std::optional<FileCursor>(const std::string& path)>;

    // Nothing when the source has no ids or the file could not be read; then nothing is to be
    // stored, neither record nor cursor. An existing record is read again from the start (reset)
    // when its file was replaced or truncated, or when it has no cursor; a record whose log moved
    // to this path keeps reading from the cursor of its old path.
    static std::optional<Outcome> read(const LogSource& source, const SessionRecord* existing,
                                       const CursorLookup& cursorOf, SessionLogParsers& parsers);
};

}  // namespace corvane
