#pragma once
// Fresh random (version 4) UUIDs in their textual form.

#include <string>

namespace corvane {

// Lower-case hexadecimal with dashes: 8-4-4-4-12 digits.
std::string randomUUIDString();

}  // namespace corvane
