/*
 * Replaces a file's contents by writing a sibling temporary file and renaming it over the target.
 * The order is fixed: create, copy permissions, write, sync, close, rename. A failure after
 * creation removes the temporary file and throws.
 */
#include "CorvaneKit/Support/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "CorvaneKit/Support/FileWrite.h"

namespace corvane {
namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path,
                                            std::error_code(error, std::generic_category()));
}

// Opens a new, uniquely named file beside `path`; returns its descriptor.
int createTemporary(const std::filesystem::path& path, std::filesystem::path& temporary) {
    // Shared by all calls in the process; with the process id in the name, it keeps concurrent
    // writers apart.
    static std::atomic<unsigned> counter{0};
    const std::string stem = "." + path.filename().string() + ".tmp-" + std::to_string(getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path.parent_path() / (stem + "-" + std::to_string(counter.fetch_add(1)));
        // O_EXCL makes an existing file an error, so a leftover is skipped and the next number
        // tried.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) fail("cannot create a temporary file", temporary, errno);
    }
    fail("cannot create a temporary file", temporary, EEXIST);
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path temporary;
    const int fd = createTemporary(path, temporary);
    // `error` arrives by value, so `unlink` changing errno does not hide the cause.
    const auto abandon = [&](const char* what, const std::filesystem::path& where, int error) {
        ::unlink(temporary.c_str());
        fail(what, where, error);
    };
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(fd, existing.st_mode & 07777);
    }
    int error = FileWrite::writeFully(fd, bytes);
    const char* what = "cannot write";
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
        what = "cannot sync";
    }
    // Closes even after a failed write, but the first error is the one reported.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
        what = "cannot close";
    }
    if (error != 0) abandon(what, temporary, error);
    if (::rename(temporary.c_str(), path.c_str()) != 0) abandon("cannot replace", path, errno);
}

}  // namespace corvane
