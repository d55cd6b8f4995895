/*
 * Writes a buffer to a descriptor, repeating short and interrupted writes until nothing is left.
 * Before that, each call checks a process-wide slot, guarded by a mutex, in which failNextWriteAt
 * leaves a failure to simulate.
 */
#include "CorvaneKit/Support/FileWrite.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>

namespace corvane::FileWrite {

namespace {

struct InjectedFailure {
    std::uint64_t at;
    int error;
};

std::mutex injectedMutex;
std::optional<InjectedFailure> injected;

// How many bytes may be written before the injected failure fires, and its errno; the failure
// is used up once taken.
std::optional<InjectedFailure> takeFailure(int fd, std::size_t count) {
    const std::lock_guard lock(injectedMutex);
    if (!injected) return std::nullopt;
    // A descriptor without a position, such as a pipe, leaves the failure armed for a later write.
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0) return std::nullopt;
    const auto from = static_cast<std::uint64_t>(position);
    // With `at` 10, six bytes from position 4 end just before byte 10 and pass; seven would reach
    // it, so six are written and then the error is returned.
    if (from + count <= injected->at) return std::nullopt;
    const InjectedFailure failure{injected->at > from ? injected->at - from : 0, injected->error};
    injected.reset();
    return failure;
}

int writeRetrying(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // No progress on a non-empty buffer would otherwise loop forever.
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

}  // namespace

int writeFully(int fd, std::string_view bytes) {
    if (const auto failure = takeFailure(fd, bytes.size())) {
        // A real error while writing the leading bytes takes precedence over the injected one.
        if (const int error = writeRetrying(fd, bytes.substr(0, failure->at))) return error;
        return failure->error;
    }
    return writeRetrying(fd, bytes);
}

void failNextWriteAt(std::uint64_t at, int error) {
    const std::lock_guard lock(injectedMutex);
    injected = InjectedFailure{at, error};
}

}  // namespace corvane::FileWrite
