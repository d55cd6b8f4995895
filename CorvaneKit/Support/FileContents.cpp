#include "CorvaneKit/Support/FileContents.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace corvane {

std::optional<OpenedFile> openRegularFile(const std::string& path) {
    // Looked at before the open: opening a device can act on it.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return std::nullopt;
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (descriptor.get() < 0) return std::nullopt;
    // Whatever was swapped in since the look decides now.
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return OpenedFile{std::move(descriptor), info};
}

std::optional<FileBytes> readFileBytes(const std::string& path, std::uint64_t maxBytes) {
    const auto file = openRegularFile(path);
    if (!file) return std::nullopt;
    constexpr std::size_t padding = simdjson::SIMDJSON_PADDING;
    constexpr std::size_t step = 64 * 1024;
    const auto hinted = static_cast<std::uint64_t>(std::max<off_t>(file->info.st_size, 0));
    if (hinted > maxBytes) return std::nullopt;
    // One byte more than the size, so the end is found without growing the buffer.
    std::string storage(static_cast<std::size_t>(hinted) + 1 + padding, '\0');
    std::size_t used = 0;
    for (;;) {
        if (storage.size() - padding == used) storage.resize(storage.size() + step, '\0');
        const ssize_t n =
            ::read(file->descriptor.get(), storage.data() + used, storage.size() - padding - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
        if (used > maxBytes) return std::nullopt;
    }
    storage.resize(used + padding);
    return FileBytes(std::move(storage), used);
}

}  // namespace corvane
