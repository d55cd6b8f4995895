#pragma once
// The two questions the monitor asks of a path: is anything there, and what is its real path.

#include <string>

namespace corvane::FilePaths {

// Whether stat(2) finds an item (file or folder) at the path.
bool exists(const std::string& path);

// The path with symbolic links, "." and ".." resolved (realpath); the path itself when that fails,
// as it does for an item that does not exist.
std::string resolved(const std::string& path);

}  // namespace corvane::FilePaths
