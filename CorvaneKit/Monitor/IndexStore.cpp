#include "CorvaneKit/Monitor/IndexStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <system_error>

#include "CorvaneKit/Support/BinaryPlistView.h"
#include "CorvaneKit/Support/Clock.h"
#include "CorvaneKit/Support/FileWrite.h"
#include "CorvaneKit/Support/MappedFile.h"
#include "CorvaneKit/Support/ParallelChunks.h"
#include "CorvaneKit/Support/PersistedPlist.h"
#include "CorvaneKit/Support/PlistCodec.h"

namespace corvane::IndexStore {

namespace {

// How much written data may wait before the kernel is asked to start writing it out.
constexpr std::uint64_t writeBackStep = std::uint64_t{8} << 20;

// The rename itself must reach the disk too, or a crash could bring back the old file.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes the file's bytes, handing each chunk to `writeChunk`; false when any chunk failed.
using ContentWriter = std::function<bool(const PlistCodec::ChunkSink& writeChunk)>;

// Streams the content into a temporary file beside the target, which the kernel starts writing
// out while later chunks are produced, so the one sync at the end waits for little. 0, or the
// errno of what failed; the target is untouched then.
int replaceAtomically(const std::filesystem::path& target, const ContentWriter& content) {
    const std::filesystem::path folder = target.parent_path();
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    std::uint64_t written = 0;
    std::uint64_t flushed = 0;
    int error = 0;
    const auto writeChunk = [&](std::string_view bytes) {
        error = FileWrite::writeFully(fd, bytes);
        if (error != 0) return false;
        written += bytes.size();
        if (written - flushed >= writeBackStep) {
            ::sync_file_range(fd, static_cast<off_t>(flushed),
                              static_cast<off_t>(written - flushed), SYNC_FILE_RANGE_WRITE);
            flushed = written;
        }
        return true;
    };
    bool ok = false;
    try {
        ok = content(writeChunk);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok && error == 0) error = EIO;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    syncFolder(folder);
    return 0;
}

// Larger than any index the program writes for the logs it reads: refused unread.
constexpr std::size_t maximumIndexSize = std::size_t{1} << 30;

// Records are decoded a chunk per thread: a heavy user's index holds millions of values.
constexpr std::size_t recordsPerChunk = 64;

using PlistCodec::BinaryPlistView;

// Four-byte references hold far more objects than an index of the largest size loads.
constexpr int referenceWidth = 4;

// Records are written a fragment per thread, a window of fragments at a time, so that the bytes
// waiting to be written (one window going out, the next being written) stay at a few megabytes
// however many records there are.
constexpr std::size_t recordsPerFragment = 16;
constexpr std::size_t fragmentsPerWindow = 8;
constexpr std::size_t recordsPerWindow = recordsPerFragment * fragmentsPerWindow;

struct RecordsFragment {
    PlistCodec::PlistFragment fragment;
    // Each record's dictionary, counted from the fragment's first object.
    std::vector<PlistCodec::PlistStreamWriter::Ref> records;
};

std::optional<RecordsFragment> writeRecordsApart(const SessionRecord* records, std::size_t count) {
    PlistCodec::PlistStreamWriter w(referenceWidth);
    RecordsFragment written;
    written.records.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        written.records.push_back(PlistCodec::writePersisted(w, records[i]));
    auto fragment = w.takeFragment();
    if (!fragment) return std::nullopt;
    written.fragment = std::move(*fragment);
    return written;
}

using RecordsWindow = std::vector<std::optional<RecordsFragment>>;

// Each fragment at the index of its first record; nothing when one could not be written.
std::optional<RecordsWindow> writeWindowApart(const SessionRecord* records, std::size_t count) {
    RecordsWindow fragments(count);
    std::atomic<bool> failed = false;
    forEachChunk(count, recordsPerFragment, [&](std::size_t begin, std::size_t end) {
        fragments[begin] = writeRecordsApart(records + begin, end - begin);
        if (!fragments[begin]) failed = true;
    });
    if (failed) return std::nullopt;
    return fragments;
}

// Nothing when a fragment could not be written. The next window is written apart while this
// one goes out, so the threads do not wait for the file.
std::optional<PlistCodec::PlistStreamWriter::Ref> writeRecords(
    PlistCodec::PlistStreamWriter& w, const std::vector<SessionRecord>& records) {
    const std::size_t mark = w.mark();
    // Written here, in turn, when no thread is to be had.
    const auto writeApart = [&records](std::size_t from) {
        return std::async(std::launch::async | std::launch::deferred, writeWindowApart,
                          records.data() + from, std::min(recordsPerWindow, records.size() - from));
    };
    std::future<std::optional<RecordsWindow>> next;
    if (!records.empty()) next = writeApart(0);
    for (std::size_t from = 0; from < records.size(); from += recordsPerWindow) {
        auto fragments = next.get();
        if (!fragments) return std::nullopt;
        if (from + recordsPerWindow < records.size()) next = writeApart(from + recordsPerWindow);
        for (auto& written : *fragments) {
            if (!written) continue;
            const auto first = w.append(std::move(written->fragment));
            for (const auto ref : written->records) w.push(first + ref);
            written.reset();
        }
    }
    return w.array(mark);
}

bool writeIndex(const IndexFile& file, const PlistCodec::ChunkSink& sink) {
    PlistCodec::PlistStreamWriter w(sink, referenceWidth);
    const std::size_t root = w.mark();
    w.push(w.text("cursors"));
    w.push(PlistCodec::writePersisted(w, file.cursors));
    w.push(w.text("records"));
    const auto records = writeRecords(w, file.records);
    if (!records) return false;
    w.push(*records);
    w.push(w.text("savedAt"));
    w.push(w.date(file.savedAt));
    w.push(w.text("schemaVersion"));
    w.push(w.integer(file.schemaVersion));
    return w.finish(w.dictionary(root));
}

// The four members of the root, the first of each name that holds a kind of value we keep.
struct RootMembers {
    std::optional<std::int64_t> schemaVersion;
    std::optional<Date> savedAt;
    std::optional<BinaryPlistView::Ref> records;
    std::optional<BinaryPlistView::Ref> cursors;
};

RootMembers rootMembers(BinaryPlistView& view) {
    const auto root = view.object(view.root());
    if (root.kind != BinaryPlistView::dictionary) throw PropertyDecodeError("root");
    const auto keys = view.entries(root);
    RootMembers members;
    for (std::uint64_t i = 0; i < keys.count; ++i) {
        const auto key = view.object(keys[i]);
        if (!view.isText(key)) throw PlistCodec::MalformedPlist();
        const std::string name = view.text(key);
        const auto value = keys[keys.count + i];
        if (name == "schemaVersion" && !members.schemaVersion) {
            std::int64_t version = 0;
            if (PlistCodec::readPersisted(view, value, version)) members.schemaVersion = version;
        } else if (name == "savedAt" && !members.savedAt) {
            Date savedAt;
            if (PlistCodec::readPersisted(view, value, savedAt)) members.savedAt = savedAt;
        } else if ((name == "records" && !members.records) ||
                   (name == "cursors" && !members.cursors)) {
            const auto object = view.object(value);
            if (!view.isKept(object)) continue;
            const bool isRecords = name == "records";
            if (isRecords ? !view.isArray(object) : object.kind != BinaryPlistView::dictionary) {
                throw PropertyDecodeError("records or cursors of the wrong type");
            }
            (isRecords ? members.records : members.cursors) = value;
        }
    }
    if (!members.schemaVersion || !members.savedAt || !members.records || !members.cursors) {
        throw PropertyDecodeError("missing key");
    }
    return members;
}

std::vector<SessionRecord> readRecords(BinaryPlistView& view, BinaryPlistView::Ref ref) {
    const auto elements = view.elements(view.object(ref));
    std::vector<std::optional<SessionRecord>> decoded(elements.count);
    std::atomic<std::uint64_t> used = 0;
    // Each thread reads with its own view and may use the whole budget left; what they used
    // together is charged afterwards.
    forEachChunk(decoded.size(), recordsPerChunk, [&](std::size_t begin, std::size_t end) {
        BinaryPlistView part = view;
        for (std::size_t i = begin; i < end; ++i) {
            auto record = blankValue<SessionRecord>();
            if (!PlistCodec::readPersisted(part, elements[i], record)) {
                throw PlistCodec::MalformedPlist();
            }
            decoded[i] = std::move(record);
        }
        used += view.budget() - part.budget();
    });
    view.charge(used);
    std::vector<SessionRecord> records;
    records.reserve(decoded.size());
    for (auto& record : decoded) records.push_back(std::move(*record));
    return records;
}

// Throws for a damaged list and for a missing or mistyped part.
std::optional<IndexFile> decode(std::string_view bytes) {
    BinaryPlistView view(bytes);
    const RootMembers members = rootMembers(view);
    if (*members.schemaVersion != schemaVersion) return std::nullopt;
    IndexFile file({}, {});
    file.savedAt = *members.savedAt;
    PlistCodec::readPersisted(view, *members.cursors, file.cursors);
    file.records = readRecords(view, *members.records);
    return file;
}

}  // namespace

IndexFile::IndexFile(std::vector<SessionRecord> records, std::map<std::string, FileCursor> cursors)
    : schemaVersion(IndexStore::schemaVersion),
      savedAt(SystemClock().now()),
      records(std::move(records)),
      cursors(std::move(cursors)) {}

std::optional<IndexFile> load(const std::string& path) {
    const auto mapped = MappedFile::open(path, maximumIndexSize);
    if (!mapped) return std::nullopt;
    try {
        if (mapped->bytes().starts_with(PlistCodec::binaryMagic)) return decode(mapped->bytes());
        // Other formats (a file edited by hand) are read through libplist into a tree first.
        const auto tree = PlistCodec::decode(mapped->bytes());
        if (!tree) return std::nullopt;
        return decode(PlistCodec::encodeBinary(*tree));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int saveReporting(const IndexFile& file, const std::string& path) {
    try {
        const std::filesystem::path target(path);
        std::error_code error;
        if (target.has_parent_path()) {
            std::filesystem::create_directories(target.parent_path(), error);
            if (error) return error.value();
        }
        return replaceAtomically(
            target, [&](const PlistCodec::ChunkSink& sink) { return writeIndex(file, sink); });
    } catch (const std::system_error& error) {
        return error.code().value() != 0 ? error.code().value() : EIO;
    } catch (const std::exception&) {
        return EIO;
    }
}

bool save(const IndexFile& file, const std::string& path) { return saveReporting(file, path) == 0; }

void removeStaleTemporaries(const std::string& path) {
    const std::filesystem::path target(path);
    const std::string prefix = "." + target.filename().string() + ".";
    std::error_code error;
    std::filesystem::directory_iterator entries(target.parent_path(), error);
    if (error) return;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        // mkostemp's six letters or digits, and nothing else.
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
        if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                         [](unsigned char c) { return std::isalnum(c) != 0; }))
            continue;
        if (entry.is_regular_file(error) && !entry.is_symlink(error))
            std::filesystem::remove(entry.path(), error);
    }
}

}  // namespace corvane::IndexStore
