#include "CorvaneKit/Support/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace corvane {

std::optional<MappedFile> MappedFile::open(const std::string& path, std::size_t maximumSize) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<MappedFile> mapped;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_size) <= maximumSize) {
        const auto size = static_cast<std::size_t>(info.st_size);
        if (size == 0) {
            mapped = MappedFile(std::string_view());
        } else if (void* start = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
                   start != MAP_FAILED) {
            mapped = MappedFile(std::string_view(static_cast<const char*>(start), size));
        }
    }
    ::close(fd);
    return mapped;
}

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
