/*
 * Maps a regular file and ties the mapping's life to one MappedFile object; an empty view means
 * there is nothing to unmap.
 */
#include "CorvaneKit/Support/MappedFile.h"

#include <sys/mman.h>

#include <utility>

#include "CorvaneKit/Support/FileContents.h"

namespace corvane {

std::optional<MappedFile> MappedFile::open(const std::string& path, std::size_t maximumSize) {
    const auto file = openRegularFile(path);
    if (!file || static_cast<std::uint64_t>(file->info.st_size) > maximumSize) return std::nullopt;
    const auto size = static_cast<std::size_t>(file->info.st_size);
    // mmap refuses a length of 0, so an empty file becomes an empty view.
    if (size == 0) return MappedFile(std::string_view());
    // The mapping stays valid after the descriptor is closed.
    void* start = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file->descriptor.get(), 0);
    if (start == MAP_FAILED) return std::nullopt;
    return MappedFile(std::string_view(static_cast<const char*>(start), size));
}

// Emptying the source keeps its destructor from unmapping the same pages again.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : bytes_(std::exchange(other.bytes_, std::string_view())) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    // The other one unmaps what this one held.
    std::swap(bytes_, other.bytes_);
    return *this;
}

MappedFile::~MappedFile() {
    if (!bytes_.empty()) ::munmap(const_cast<char*>(bytes_.data()), bytes_.size());
}

}  // namespace corvane
