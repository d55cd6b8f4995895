#include "CorvaneKit/Monitor/IndexStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <system_error>

#include "CorvaneKit/Support/Clock.h"
#include "CorvaneKit/Support/FileContents.h"
#include "CorvaneKit/Support/PlistCodec.h"

namespace corvane::IndexStore {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The rename itself must reach the disk too, or a crash could bring back the old file.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool replaceAtomically(const std::filesystem::path& target, std::string_view bytes) {
    const std::filesystem::path folder = target.parent_path();
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

PropertyValue encode(const IndexFile& file) {
    PropertyValue::Array records;
    records.reserve(file.records.size());
    for (const auto& record : file.records) records.push_back(record.encode());
    PropertyValue::Dictionary cursors;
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

// Throws PropertyDecodeError for a missing or mistyped part.
std::optional<IndexFile> decode(const PropertyValue& value) {
    const KeyedDecoder root(value);
    const auto version = root.required<std::int64_t>("schemaVersion");
    const auto savedAt = root.required<Date>("savedAt");
    const auto* records = root.value("records").asArray();
    const auto* cursors = root.value("cursors").asDictionary();
    if (!records || !cursors) throw PropertyDecodeError("records or cursors of the wrong type");
    if (version != schemaVersion) return std::nullopt;

    IndexFile file({}, {});
    file.savedAt = savedAt;
    file.records.reserve(records->size());
    for (const auto& record : *records) file.records.push_back(SessionRecord::decode(record));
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
    const auto bytes = readWholeFile(path);
    if (!bytes) return std::nullopt;
    const auto value = PlistCodec::decode(*bytes);
    if (!value) return std::nullopt;
    try {
        return decode(*value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool save(const IndexFile& file, const std::string& path) {
    try {
        const std::string bytes = PlistCodec::encodeBinary(encode(file));
        const std::filesystem::path target(path);
        std::error_code error;
        if (target.has_parent_path()) {
            std::filesystem::create_directories(target.parent_path(), error);
            if (error) return false;
        }
        return replaceAtomically(target, bytes);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace corvane::IndexStore
