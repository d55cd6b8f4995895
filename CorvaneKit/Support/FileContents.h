#pragma once
// The whole content of a file, read with plain POSIX calls.

#include <optional>
#include <string>

namespace corvane {

// Nothing when the file cannot be opened or read.
std::optional<std::string> readWholeFile(const std::string& path);

}  // namespace corvane
