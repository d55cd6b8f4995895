#pragma once
// Typed reads of a parsed log line's members with fixed defaults: a member that is missing, null
// or of the wrong type reads as absent, false or 0. Of duplicate names the first one counts.

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The member when it is a string; the view lives as long as the parsed document.
std::optional<std::string_view> jsonString(std::string_view key, simdjson::dom::object object);
// A string with at least one character, not trimmed.
std::optional<std::string_view> jsonNonEmptyString(std::string_view key,
                                                   simdjson::dom::object object);
// A string with something in it besides white space and newlines.
std::optional<std::string_view> jsonNonBlankString(std::string_view key,
                                                   simdjson::dom::object object);
// The "text" strings of the array's object elements joined with line feeds into `joined`
// (replacing what it held, so one buffer serves many calls); with `type`, only of elements whose
// "type" is that text. False when no element has one.
bool jsonJoinedTexts(simdjson::dom::array parts, std::string& joined,
                     std::optional<std::string_view> type = std::nullopt);
// A Boolean, or a number read as true when non-zero.
bool jsonBool(std::string_view key, simdjson::dom::object object);
std::optional<simdjson::dom::object> jsonDictionary(std::string_view key,
                                                    simdjson::dom::object object);
std::optional<simdjson::dom::array> jsonArray(std::string_view key, simdjson::dom::object object);
// A number truncated toward zero and saturated to the 64-bit range, a Boolean as 0 or 1, or a
// string of decimal digits with an optional sign that fits in 64 bits; else 0.
std::int64_t jsonInt(std::string_view key, simdjson::dom::object object);

}  // namespace corvane
