#pragma once
// The monitor's persisted state between runs (its session records and the read position of every
// log file) as a binary property list, `index.plist`.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CorvaneKit/Logs/FileCursor.h"
#include "CorvaneKit/Model/SessionRecord.h"
#include "CorvaneKit/Support/Date.h"

namespace corvane::IndexStore {

// The only schema this program writes and accepts.
inline constexpr std::int64_t schemaVersion = 3;

struct IndexFile {
    std::int64_t schemaVersion;
    Date savedAt;
    std::vector<SessionRecord> records;         // in no particular order
    std::map<std::string, FileCursor> cursors;  // by log-file path

    // Stamped with the current schema version and the wall-clock time now.
    IndexFile(std::vector<SessionRecord> records, std::map<std::string, FileCursor> cursors);
};

// Nothing when the file is missing, unreadable, damaged in any part or of another schema.
std::optional<IndexFile> load(const std::string& path);

// Writes a temporary file beside `path`, syncs it and renames it over `path`, so a failed or
// interrupted save leaves the previous file as it was. False when the file was not replaced.
bool save(const IndexFile& file, const std::string& path);
// The same save; 0, or the errno of what failed (ENOSPC, EISDIR, ...).
int saveReporting(const IndexFile& file, const std::string& path);
// Removes the temporaries that saves killed part way left beside `path`.
void removeStaleTemporaries(const std::string& path);

}  // namespace corvane::IndexStore
