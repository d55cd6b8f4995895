#pragma once
// Well-formed UTF-8 from bytes of unknown origin (kernel buffers, file contents).

#include <string>
#include <string_view>

namespace corvane {

// The bytes with every ill-formed sequence replaced by U+FFFD, one replacement per maximal
// ill-formed subpart; well-formed input comes back unchanged.
std::string sanitizedUtf8(std::string_view bytes);

bool isWellFormedUtf8(std::string_view bytes);

}  // namespace corvane
