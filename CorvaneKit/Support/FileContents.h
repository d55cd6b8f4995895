#pragma once
// Every file the program reads is opened here: only when it is a regular file, and without
// blocking, so a named pipe, socket, device or folder put in a file's place is skipped rather
// than read (opening a FIFO for reading waits for a writer for good).

#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "CorvaneKit/Support/FileDescriptor.h"

namespace corvane {

struct OpenedFile {
    FileDescriptor descriptor;
    // Of the file that was opened, which may differ from what the path named a moment before.
    struct stat info;
};

// The regular file at `path` (a final symbolic link is followed), open read-only. Nothing when
// nothing is there, when it is anything but a regular file, or when it cannot be opened.
std::optional<OpenedFile> openRegularFile(const std::string& path);

// A file's bytes followed by SIMDJSON_PADDING zero bytes, so a JSON parser can read them in place.
class FileBytes {
public:
    std::string_view view() const { return {storage_.data(), size_}; }
    simdjson::padded_string_view padded() const {
        return simdjson::padded_string_view(storage_.data(), size_, storage_.size());
    }
    // The bytes alone.
    std::string text() && {
        storage_.resize(size_);
        return std::move(storage_);
    }

private:
    friend std::optional<FileBytes> readFileBytes(const std::string&, std::uint64_t);
    FileBytes(std::string storage, std::size_t size) : storage_(std::move(storage)), size_(size) {}

    std::string storage_;
    std::size_t size_;
};

// The whole content of the regular file at `path`, read to its end (files under /proc report a
// size of 0). Nothing when it cannot be opened or read, or when it holds more than `maxBytes`.
std::optional<FileBytes> readFileBytes(
    const std::string& path, std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max());

inline std::optional<std::string> readWholeFile(
    const std::string& path, std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max()) {
    auto bytes = readFileBytes(path, maxBytes);
    if (!bytes) return std::nullopt;
    return std::move(*bytes).text();
}

}  // namespace corvane
