#include "CorvaneKit/Monitor/IndexStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>

#include "CorvaneKit/Support/BinaryPlistWriter.h"
#include "CorvaneKit/Support/Clock.h"
#include "CorvaneKit/Support/FileWrite.h"
#include "CorvaneKit/Support/MappedFile.h"
#include "CorvaneKit/Support/ParallelChunks.h"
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

// Records are converted, and their trees freed, a chunk per thread: a heavy user's index holds
// millions of values.
constexpr std::size_t recordsPerChunk = 64;

PropertyValue encode(const IndexFile& file) {
    PropertyValue::Array records(file.records.size());
    forEachChunk(records.size(), recordsPerChunk, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) records[i] = file.records[i].encode();
    });
    PropertyValue::Dictionary cursors;
    cursors.reserve(file.cursors.size());
    for (const auto& [path, cursor] : file.cursors) {
        cursors.emplace_hint(cursors.end(), path, cursor.propertyValue());
    }
    // Emplaced, not listed: an initializer list would copy every record's tree.
    PropertyValue::Dictionary root;
    root.emplace("schemaVersion", file.schemaVersion);
    root.emplace("savedAt", file.savedAt);
    root.emplace("records", std::move(records));
    root.emplace("cursors", std::move(cursors));
    return root;
}

void freeInParallel(PropertyValue::Array& values) {
    forEachChunk(values.size(), recordsPerChunk, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) values[i] = PropertyValue();
    });
}

// Throws PropertyDecodeError for a missing or mistyped part.
std::optional<IndexFile> decode(PropertyValue& value) {
    const KeyedDecoder root(value);
    const auto version = root.required<std::int64_t>("schemaVersion");
    const auto savedAt = root.required<Date>("savedAt");
    // Taken apart while decoding, so that each thread frees the part it decoded.
    auto& entries = *value.asDictionary();
    const auto found = entries.find("records");
    if (found == entries.end()) throw PropertyDecodeError("missing key \"records\"");
    auto* records = found->second.asArray();
    const auto* cursors = root.value("cursors").asDictionary();
    if (!records || !cursors) throw PropertyDecodeError("records or cursors of the wrong type");
    if (version != schemaVersion) return std::nullopt;

    std::vector<std::optional<SessionRecord>> decoded(records->size());
    forEachChunk(records->size(), recordsPerChunk, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            decoded[i] = SessionRecord::decode((*records)[i]);
            (*records)[i] = PropertyValue();
        }
    });
    IndexFile file({}, {});
    file.savedAt = savedAt;
    file.records.reserve(decoded.size());
    for (auto& record : decoded) file.records.push_back(std::move(*record));
    for (const auto& [path, cursor] : *cursors) {
        file.cursors.emplace_hint(file.cursors.end(), path, FileCursor::fromPropertyValue(cursor));
    }
    return file;
}

}  // namespace

IndexFile::IndexFile(std::vector<SessionRecord> records, std::map<std::string, FileCursor> cursors)
    : schemaVersion(IndexStore::schemaVersion),
      savedAt(SystemClock().now()),
      records(std::move(records)),
      cursors(std::move(cursors)) {}

std::optional<IndexFile> load(const std::string& path) {
    const auto bytes = MappedFile::open(path);
    if (!bytes) return std::nullopt;
    auto value = PlistCodec::decode(bytes->bytes());
    if (!value) return std::nullopt;
    try {
        return decode(*value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int saveReporting(const IndexFile& file, const std::string& path) {
    try {
        PropertyValue tree = encode(file);
        const std::filesystem::path target(path);
        std::error_code error;
        if (target.has_parent_path()) {
            std::filesystem::create_directories(target.parent_path(), error);
            if (error) return error.value();
        }
        const int failure = replaceAtomically(target, [&](const PlistCodec::ChunkSink& sink) {
            return PlistCodec::writeBinary(tree, sink);
        });
        freeInParallel(*tree.asDictionary()->at("records").asArray());
        return failure;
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
