#pragma once
// The last component of a "/"-separated path and the path without it, with trailing slashes
// ignored; "/" is the last component of the root.

#include <string_view>

namespace corvane {

// "/a/b/" -> "b", "/" -> "/", "" -> "".
std::string_view lastComponent(std::string_view path);
// "/a/b" -> "/a", "/a" -> "/", "b" -> "", "" -> "".
std::string_view withoutLastComponent(std::string_view path);

}  // namespace corvane
