#pragma once
// Fresh random identifiers for things a log names without an id of its own.

#include <string>

namespace corvane {

// A random (version 4) UUID in upper-case hexadecimal with hyphens, 36 characters.
std::string randomUUIDString();

}  // namespace corvane
