#pragma once
// Reads the complete lines appended to a log file since a FileCursor, over plain POSIX calls.
// Knows nothing of JSON; hands each line out in place, padded so a JSON parser can read it as is.

#include <simdjson.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "CorvaneKit/Logs/FileCursor.h"
#include "CorvaneKit/Support/Date.h"

namespace corvane {

class IncrementalFileReader {
public:
    IncrementalFileReader() = delete;

    struct FileInfo {
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        Date modificationTime;
        // The same, exact: nanoseconds since 1970.
        std::uint64_t mtimeNanos = 0;
    };

    struct Result {
        FileCursor cursor;
        // A cursor was given and the read restarted at byte 0.
        bool didReset = false;
        std::int64_t linesRead = 0;
        std::uint64_t bytesRead = 0;
    };

    // The file could not be stat'ed, opened or read ("unavailable").
    struct ReadError {
        std::string path;
    };

    using Outcome = std::variant<Result, ReadError>;

    // One line without its line feed, valid only during the call. At least SIMDJSON_PADDING
    // readable bytes follow it (line.padding()), so it can be parsed without a copy.
    using LineHandler = std::function<void(simdjson::padded_string_view line)>;

    // A longer line is skipped whole, never delivered, and never read again.
    static constexpr std::uint64_t maxLineBytes = 16u << 20;
    static constexpr std::int64_t defaultChunkSize = 1 << 20;

    // stat(2), following symbolic links; absent when it fails or finds no regular file, since
    // nothing else is ever read as a log.
    static std::optional<FileInfo> fileInfo(const std::string& path);

    // When a read from `cursor` would find nothing new (the same file, as long as when it was
    // read, still holding the bytes the cursor was taken from): the cursor, with the file's
    // modification time once that has settled. A file of the cursor's size and modification time
    // is not opened.
    static std::optional<FileCursor> cursorIfNothingNew(const std::string& path,
                                                        const FileCursor& cursor);

    // Hands every complete line written since `cursor` (from byte 0 without one) to `onLine`,
    // in file order. When a given cursor no longer fits the file (another inode, a shorter file,
    // or a file whose byte before the cursor is not a line feed because the inode was reused),
    // `onRestart` runs once before the first line and the read starts at 0. Never throws on I/O
    // errors; lines handed out before a failing read stay handed out.
    static Outcome readNewLines(const std::string& path, const std::optional<FileCursor>& cursor,
                                std::int64_t chunkSize, const LineHandler& onLine,
                                const std::function<void()>& onRestart = {});
};

}  // namespace corvane
