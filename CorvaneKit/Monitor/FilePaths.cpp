/*
 * Answers path questions from the live file system, so results can change between calls.
 */
#include "CorvaneKit/Monitor/FilePaths.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <memory>

namespace corvane::FilePaths {

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string resolved(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, so it must be released with
    // free, not delete.
    const std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
    return real ? std::string(real.get()) : path;
}

std::string resolvedKeepingName(const std::string& path) {
    const auto slash = path.rfind('/');
    // Without a slash, or with one at the end, there is no separate name to keep, so the whole
    // path is resolved.
    if (slash == std::string::npos || slash + 1 == path.size()) return resolved(path);
    if (slash == 0) return path;
    std::string folder = resolved(path.substr(0, slash));
    // A folder that resolves to "/" already ends in a slash and must not get a second one.
    if (!folder.ends_with('/')) folder += '/';
    return folder + path.substr(slash + 1);
}

}  // namespace corvane::FilePaths
