#pragma once
// The questions the monitor asks of a path: is anything there, what is its real path, and under
// which path does a log belong to a root.

#include <string>

namespace corvane::FilePaths {

// Whether stat(2) finds an item (file or folder) at the path.
bool exists(const std::string& path);

// The path with symbolic links, "." and ".." resolved (realpath); the path itself when that fails,
// as it does for an item that does not exist.
std::string resolved(const std::string& path);

// The path with its folder resolved and its own name kept: a log that is a symbolic link below a
// root belongs to that root under its link's path, wherever the link points.
std::string resolvedKeepingName(const std::string& path);

}  // namespace corvane::FilePaths
