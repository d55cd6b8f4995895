#pragma once
// Reads one top-level string member of a JSON log line straight from its bytes, so that lines of
// ignored kinds cost one fast pass and no parse, and parses the lines that are kept.

#include <simdjson.h>

#include <optional>
#include <string>
#include <string_view>

namespace corvane::JSONLineScanner {

// The value of the first member named `key` of the line's top-level object when that value is a
// string; absent in every other case (the first member of that name decides). Does not validate
// the rest of the line. Names are compared byte for byte; a name written with an escape never
// matches. A value without escapes comes back as its bytes with invalid UTF-8 replaced by U+FFFD.
std::optional<std::string> topLevelString(std::string_view key, std::string_view line);

// The whole line as a JSON object, absent when it is not valid JSON or not an object. Parsed in
// place when the line has simdjson's padding after it, else copied. The object lives until the
// parser's next parse.
std::optional<simdjson::dom::object> object(simdjson::dom::parser& parser,
                                            simdjson::padded_string_view line);

}  // namespace corvane::JSONLineScanner
