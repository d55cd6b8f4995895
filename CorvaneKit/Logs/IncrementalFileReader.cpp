#include "CorvaneKit/Logs/IncrementalFileReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "CorvaneKit/Support/FileContents.h"

namespace corvane {

namespace {

using Result = IncrementalFileReader::Result;
using ReadError = IncrementalFileReader::ReadError;

ssize_t preadRetrying(int fd, char* into, std::size_t count, std::uint64_t at) {
    for (;;) {
        const ssize_t n = ::pread(fd, into, count, static_cast<off_t>(at));
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Where one read begins. `consumedTo` is the offset the result keeps while no line feed has been
// found; `readFrom` lies beyond it only while an oversize line is being skipped.
struct Start {
    std::uint64_t consumedTo = 0;
    std::uint64_t readFrom = 0;
    bool skipping = false;
    bool didReset = false;
};

constexpr Start restart{0, 0, false, true};

Start chooseStart(const std::optional<FileCursor>& cursor, std::uint64_t inode,
                  std::uint64_t size) {
    if (!cursor) return {};
    if (cursor->inode != inode || cursor->offset > size) return restart;
    // A cursor whose size lies more than one maximal line past its offset marks an oversize line
    // still being skipped: its bytes up to `size` were seen and are not read again.
    if (cursor->size > cursor->offset &&
        cursor->size - cursor->offset > IncrementalFileReader::maxLineBytes) {
        if (cursor->size > size) return restart;
        return {cursor->offset, cursor->size, true, false};
    }
    return {cursor->offset, cursor->offset, false, false};
}

// Holds the bytes of the line in progress plus one chunk, and keeps SIMDJSON_PADDING bytes
// after its contents so every line inside can be parsed in place.
class ChunkBuffer {
public:
    char* data() { return data_.get(); }
    std::size_t capacity() const { return capacity_; }

    // Room for `count` more bytes after `used`, keeping [0, used).
    void reserveAfter(std::size_t used, std::size_t count) {
        const std::size_t needed = used + count + simdjson::SIMDJSON_PADDING;
        if (needed <= capacity_) return;
        const std::size_t grown = std::max(needed, capacity_ + capacity_ / 2);
        auto bigger = std::make_unique_for_overwrite<char[]>(grown);
        if (used > 0) std::memcpy(bigger.get(), data_.get(), used);
        data_ = std::move(bigger);
        capacity_ = grown;
    }

private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
};

}  // namespace

std::optional<IncrementalFileReader::FileInfo> IncrementalFileReader::fileInfo(
    const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileInfo{static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_size),
                    Date(static_cast<double>(st.st_mtim.tv_sec) +
                         static_cast<double>(st.st_mtim.tv_nsec) / 1'000'000'000.0)};
}

IncrementalFileReader::Outcome IncrementalFileReader::readNewLines(
    const std::string& path, const std::optional<FileCursor>& cursor, std::int64_t chunkSize,
    const LineHandler& onLine, const std::function<void()>& onRestart) {
    const auto unchanged = [&](std::uint64_t inode, const Start& start) -> Outcome {
        if (start.didReset && onRestart) onRestart();
        return Result{FileCursor{inode, start.consumedTo, start.readFrom}, start.didReset, 0, 0};
    };

    // Nothing new costs one stat and no open.
    const auto info = fileInfo(path);
    if (!info) return ReadError{path};
    if (const Start quick = chooseStart(cursor, info->inode, info->size);
        quick.readFrom == info->size) {
        return unchanged(info->inode, quick);
    }

    const auto opened = openRegularFile(path);
    if (!opened) return ReadError{path};
    // The open file decides from here on: it may have been replaced since the stat.
    const FileDescriptor& file = opened->descriptor;
    const struct stat& st = opened->info;
    const auto inode = static_cast<std::uint64_t>(st.st_ino);
    Start start = chooseStart(cursor, inode, static_cast<std::uint64_t>(st.st_size));

    // Linux hands a freed inode number out again at once, so a log deleted and re-created can
    // match the old cursor's inode and be long enough; the new file then rarely has a line
    // feed just before the old offset.
    if (!start.didReset && start.consumedTo > 0) {
        char before = 0;
        const ssize_t n = preadRetrying(file.get(), &before, 1, start.consumedTo - 1);
        if (n < 0) return ReadError{path};
        if (n == 0 || before != '\n') start = restart;
    }
    if (start.readFrom == static_cast<std::uint64_t>(st.st_size)) return unchanged(inode, start);
    if (start.didReset && onRestart) onRestart();

    const auto chunk = static_cast<std::size_t>(
        std::clamp<std::int64_t>(chunkSize, 1, static_cast<std::int64_t>(maxLineBytes)));
    ChunkBuffer buffer;
    Result result{FileCursor{inode, start.consumedTo, start.readFrom}, start.didReset, 0, 0};
    std::uint64_t position = start.readFrom;  // file offset of the next read
    bool skipping = start.skipping;
    std::size_t used = 0;       // bytes in the buffer; buffer[0] is at file offset position - used
    std::size_t lineStart = 0;  // start of the line in progress
    std::size_t scanned = 0;    // bytes already searched for a line feed

    for (;;) {
        buffer.reserveAfter(used, chunk);
        char* data = buffer.data();
        const ssize_t n = preadRetrying(file.get(), data + used, chunk, position);
        if (n < 0) return ReadError{path};
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
        position += static_cast<std::uint64_t>(n);
        result.bytesRead += static_cast<std::uint64_t>(n);
        std::memset(data + used, 0, simdjson::SIMDJSON_PADDING);
        const std::uint64_t base = position - used;

        if (skipping) {
            const auto* feed = static_cast<const char*>(std::memchr(data, '\n', used));
            if (!feed) {
                used = 0;
                continue;
            }
            skipping = false;
            lineStart = scanned = static_cast<std::size_t>(feed - data) + 1;
            result.cursor.offset = base + lineStart;
        }

        while (const auto* feed =
                   static_cast<const char*>(std::memchr(data + scanned, '\n', used - scanned))) {
            const auto end = static_cast<std::size_t>(feed - data);
            const std::size_t length = end - lineStart;
            if (length > 0 && length <= maxLineBytes) {
                onLine(simdjson::padded_string_view(data + lineStart, length,
                                                    buffer.capacity() - lineStart));
                ++result.linesRead;
            }
            lineStart = scanned = end + 1;
            result.cursor.offset = base + lineStart;
        }

        const std::size_t pending = used - lineStart;
        if (pending > maxLineBytes) {
            skipping = true;
            used = lineStart = scanned = 0;
        } else {
            if (lineStart > 0) std::memmove(data, data + lineStart, pending);
            used = scanned = pending;
            lineStart = 0;
        }
    }

    result.cursor.size = position;
    return result;
}

}  // namespace corvane
