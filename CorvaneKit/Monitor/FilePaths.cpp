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
    const std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
    return real ? std::string(real.get()) : path;
}

}  // namespace corvane::FilePaths
