#pragma once
// Writes JSON in the byte layout that other tools' JSON writers produce and that our files keep:
// keys in sorted order, "/" escaped as "\/", control characters as \n, \t, ... or \u00xx,
// other characters as raw UTF-8.

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace corvane {

struct JSONWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace JSONWriter {

// One line without any whitespace. Throws JSONWriteError for a text that is not valid UTF-8,
// a non-finite number or a value JSON cannot hold (binary data).
std::string compact(const nlohmann::json& value);

}  // namespace JSONWriter
}  // namespace corvane
