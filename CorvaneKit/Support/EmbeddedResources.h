#pragma once
// Files of CorvaneKit/Resources, compiled into the library.

#include <optional>
#include <string_view>

namespace corvane {

// The content of the resource file with this name, if the library carries one.
std::optional<std::string_view> embeddedResource(std::string_view name);

}  // namespace corvane
