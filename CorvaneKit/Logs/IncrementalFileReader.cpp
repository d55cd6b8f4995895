#include "CorvaneKit/Logs/IncrementalFileReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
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

// Bytes before the cursor that its fingerprint covers: the end of the last line read, which an
// agent rewriting its log in place most likely changed.
constexpr std::uint64_t fingerprintSpan = 256;

// What is left of the last line at the start of a read.
enum class Tail {
    none,        // the read starts at a line start
    unfinished,  // bytes up to `readFrom` hold no line feed; the line is read whole once it ends
    oversize,    // a line longer than the maximum is being skipped up to its line feed
};

// Where one read begins. `consumedTo` is the offset the result keeps while no line feed has been
// found; `readFrom` lies beyond it while the tail of the last line is not read again.
struct Start {
    std::uint64_t consumedTo = 0;
    std::uint64_t readFrom = 0;
    Tail tail = Tail::none;
    bool didReset = false;
};

constexpr Start restart{0, 0, Tail::none, true};

Start chooseStart(const std::optional<FileCursor>& cursor, std::uint64_t inode,
                  std::uint64_t size) {
    if (!cursor) return {};
    if (cursor->inode != inode || cursor->offset > size) return restart;
    if (cursor->size > cursor->offset) {
        const bool oversize = cursor->size - cursor->offset > IncrementalFileReader::maxLineBytes;
        if (cursor->size <= size)
            return {cursor->offset, cursor->size, oversize ? Tail::oversize : Tail::unfinished,
                    false};
        // Shorter than where the last read stopped: the tail is read again, unless its line was
        // too long to keep, which only a new file explains.
        if (oversize) return restart;
    }
    return {cursor->offset, cursor->offset, Tail::none, false};
}

bool preadFully(int fd, char* into, std::size_t count, std::uint64_t at) {
    while (count > 0) {
        const ssize_t n = preadRetrying(fd, into, count, at);
        if (n <= 0) return false;
        into += n;
        count -= static_cast<std::size_t>(n);
        at += static_cast<std::uint64_t>(n);
    }
    return true;
}

// FNV-1a of the bytes just before `offset`; absent at 0, or when they cannot all be read.
std::optional<std::uint64_t> fingerprintBefore(int fd, std::uint64_t offset) {
    if (offset == 0) return std::nullopt;
    char bytes[fingerprintSpan];
    const auto count = static_cast<std::size_t>(std::min(offset, fingerprintSpan));
    if (!preadFully(fd, bytes, count, offset - count)) return std::nullopt;
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::uint64_t nanosSince1970(const struct timespec& time) {
    return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000'000ULL +
           static_cast<std::uint64_t>(time.tv_nsec);
}

// How far a modification time must lie behind the clock before a cursor keeps it: the coarsest
// timestamps (two seconds on FAT) could otherwise give a write just after the read the same time.
constexpr std::uint64_t settledNanos = 2'000'000'000ULL;

// The modification time a cursor may keep; absent while a later write could still carry it.
std::optional<std::uint64_t> settledModificationTime(std::uint64_t mtime) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::uint64_t clock = nanosSince1970(now);
    if (clock < settledNanos || mtime > clock - settledNanos) return std::nullopt;
    return mtime;
}

// The file is the one the cursor was taken from, of the same size and modification time: no
// write has touched it since, so nothing of it needs reading to know.
bool untouchedSince(const FileCursor& cursor, std::uint64_t inode, std::uint64_t size,
                    std::uint64_t mtime) {
    return cursor.mtime && *cursor.mtime == mtime && cursor.inode == inode && cursor.size == size &&
           cursor.offset <= size;
}

// Whether the open file still holds what `cursor` was taken from, before its offset. Cursors of
// older indexes carry no fingerprint: there the byte before the offset must be a line feed, which
// a file re-created on a reused inode rarely has.
bool stillFits(int fd, const FileCursor& cursor) {
    if (cursor.offset == 0) return true;
    if (cursor.fingerprint) return fingerprintBefore(fd, cursor.offset) == cursor.fingerprint;
    char before = 0;
    return preadRetrying(fd, &before, 1, cursor.offset - 1) == 1 && before == '\n';
}

// Whether a read from `start` must first make sure the file still holds what `cursor` was taken
// from; cursors of older indexes carry nothing to check when nothing new is there.
bool needsCheck(const std::optional<FileCursor>& cursor, const Start& start,
                const IncrementalFileReader::FileInfo& info) {
    return cursor && cursor->fingerprint && cursor->offset > 0 && !start.didReset &&
           !untouchedSince(*cursor, info.inode, info.size, info.mtimeNanos);
}

// Holds the bytes of the line in progress plus one chunk, and keeps SIMDJSON_PADDING bytes
// after its contents so every line inside can be parsed in place.
class ChunkBuffer {
public:
    // One per thread, reused by its reads: a fresh megabyte per log means page faults on every
    // read, and the first indexing's workers then queue on the address-space lock. A buffer grown
    // for an exceptionally long line is let go once that read is done.
    static ChunkBuffer& ofThisThread() {
        thread_local ChunkBuffer buffer;
        return buffer;
    }
    void releaseIfLarge() {
        if (capacity_ > keptCapacity) *this = ChunkBuffer();
    }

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
    static constexpr std::size_t keptCapacity = std::size_t{4} << 20;
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
};

// The thread's buffer for one read, with what an exceptionally long line grew let go after it.
class BorrowedBuffer {
public:
    BorrowedBuffer() : buffer_(ChunkBuffer::ofThisThread()) {}
    ~BorrowedBuffer() { buffer_.releaseIfLarge(); }
    BorrowedBuffer(const BorrowedBuffer&) = delete;
    BorrowedBuffer& operator=(const BorrowedBuffer&) = delete;
    ChunkBuffer* operator->() { return &buffer_; }

private:
    ChunkBuffer& buffer_;
};

}  // namespace

std::optional<IncrementalFileReader::FileInfo> IncrementalFileReader::fileInfo(
    const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileInfo{static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_size),
                    Date(static_cast<double>(st.st_mtim.tv_sec) +
                         static_cast<double>(st.st_mtim.tv_nsec) / 1'000'000'000.0),
                    nanosSince1970(st.st_mtim)};
}

std::optional<FileCursor> IncrementalFileReader::cursorIfNothingNew(const std::string& path,
                                                                    const FileCursor& cursor) {
    const auto info = fileInfo(path);
    if (!info || info->inode != cursor.inode || info->size != cursor.size ||
        cursor.offset > cursor.size)
        return std::nullopt;
    if (untouchedSince(cursor, info->inode, info->size, info->mtimeNanos) || !cursor.fingerprint ||
        cursor.offset == 0)
        return cursor;
    const auto opened = openRegularFile(path);
    if (!opened || static_cast<std::uint64_t>(opened->info.st_ino) != cursor.inode ||
        static_cast<std::uint64_t>(opened->info.st_size) != cursor.size ||
        !stillFits(opened->descriptor.get(), cursor))
        return std::nullopt;
    FileCursor checked = cursor;
    checked.mtime = settledModificationTime(nanosSince1970(opened->info.st_mtim));
    return checked;
}

IncrementalFileReader::Outcome IncrementalFileReader::readNewLines(
    const std::string& path, const std::optional<FileCursor>& cursor, std::int64_t chunkSize,
    const LineHandler& onLine, const std::function<void()>& onRestart) {
    // A cursor that stays where it was keeps its fingerprint, and the modification time it was
    // last found to fit.
    const auto unchanged = [&](std::uint64_t inode, const Start& start,
                               std::optional<std::uint64_t> mtime) -> Outcome {
        if (start.didReset && onRestart) onRestart();
        FileCursor kept{inode, start.consumedTo, start.readFrom};
        if (!start.didReset && cursor) kept.fingerprint = cursor->fingerprint;
        kept.mtime = mtime;
        return Result{kept, start.didReset, 0, 0};
    };

    // Nothing new costs one stat and no open, unless a fingerprint is to be checked: a file
    // rewritten in place keeps its size when only a digit changed, but not its modification time.
    const auto info = fileInfo(path);
    if (!info) return ReadError{path};
    if (const Start quick = chooseStart(cursor, info->inode, info->size);
        quick.readFrom == info->size && !needsCheck(cursor, quick, *info)) {
        return unchanged(info->inode, quick, cursor ? cursor->mtime : std::nullopt);
    }

    const auto opened = openRegularFile(path);
    if (!opened) return ReadError{path};
    // The open file decides from here on: it may have been replaced since the stat.
    const int fd = opened->descriptor.get();
    const auto inode = static_cast<std::uint64_t>(opened->info.st_ino);
    const auto fileSize = static_cast<std::uint64_t>(opened->info.st_size);
    // Taken before the read: a write during it leaves a later time, which only costs a check.
    const std::uint64_t mtime = nanosSince1970(opened->info.st_mtim);
    Start start = chooseStart(cursor, inode, fileSize);
    // Linux hands a freed inode number out again at once, so a log deleted and re-created, or one
    // rewritten in place, can match the old cursor and be long enough.
    if (!start.didReset && cursor && !untouchedSince(*cursor, inode, fileSize, mtime) &&
        !stillFits(fd, *cursor))
        start = restart;
    if (start.readFrom == fileSize) return unchanged(inode, start, settledModificationTime(mtime));
    if (start.didReset && onRestart) onRestart();

    const auto chunk = static_cast<std::size_t>(
        std::clamp<std::int64_t>(chunkSize, 1, static_cast<std::int64_t>(maxLineBytes)));
    BorrowedBuffer buffer;
    Result result{FileCursor{inode, start.consumedTo, start.readFrom}, start.didReset, 0, 0};
    std::uint64_t position = start.readFrom;  // file offset of the next read
    Tail tail = start.tail;
    std::size_t used = 0;       // bytes in the buffer; buffer[0] is at file offset position - used
    std::size_t lineStart = 0;  // start of the line in progress
    std::size_t scanned = 0;    // bytes already searched for a line feed

    for (;;) {
        buffer->reserveAfter(used, chunk);
        char* data = buffer->data();
        const ssize_t n = preadRetrying(fd, data + used, chunk, position);
        if (n < 0) return ReadError{path};
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
        position += static_cast<std::uint64_t>(n);
        result.bytesRead += static_cast<std::uint64_t>(n);
        std::memset(data + used, 0, simdjson::SIMDJSON_PADDING);
        const std::uint64_t base = position - used;

        if (tail != Tail::none) {
            // Only the appended bytes are searched; the tail's line is read whole once it ends.
            const auto* feed = static_cast<const char*>(std::memchr(data, '\n', used));
            if (!feed) {
                if (position - result.cursor.offset > maxLineBytes) tail = Tail::oversize;
                used = 0;
                continue;
            }
            const auto feedIndex = static_cast<std::size_t>(feed - data);
            const std::uint64_t lineFrom = result.cursor.offset;
            if (tail == Tail::unfinished && base + feedIndex - lineFrom <= maxLineBytes) {
                // The line has ended: its bytes before this chunk are read once more, in front.
                const auto head = static_cast<std::size_t>(base - lineFrom);
                buffer->reserveAfter(used, head);
                data = buffer->data();
                std::memmove(data + head, data, used);
                if (!preadFully(fd, data, head, lineFrom)) return ReadError{path};
                used += head;
                std::memset(data + used, 0, simdjson::SIMDJSON_PADDING);
                result.bytesRead += head;
                scanned = head + feedIndex;
                lineStart = 0;
            } else {
                lineStart = scanned = feedIndex + 1;
                result.cursor.offset = base + lineStart;
            }
            tail = Tail::none;
        }
        const std::uint64_t lineBase = position - used;

        while (const auto* feed =
                   static_cast<const char*>(std::memchr(data + scanned, '\n', used - scanned))) {
            const auto end = static_cast<std::size_t>(feed - data);
            const std::size_t length = end - lineStart;
            if (length > 0 && length <= maxLineBytes) {
                onLine(simdjson::padded_string_view(data + lineStart, length,
                                                    buffer->capacity() - lineStart));
                ++result.linesRead;
            }
            lineStart = scanned = end + 1;
            result.cursor.offset = lineBase + lineStart;
        }

        const std::size_t pending = used - lineStart;
        if (pending > maxLineBytes) {
            tail = Tail::oversize;
            used = lineStart = scanned = 0;
        } else {
            if (lineStart > 0) std::memmove(data, data + lineStart, pending);
            used = scanned = pending;
            lineStart = 0;
        }
    }

    result.cursor.size = position;
    result.cursor.fingerprint = fingerprintBefore(fd, result.cursor.offset);
    result.cursor.mtime = settledModificationTime(mtime);
    return result;
}

}  // namespace corvane
