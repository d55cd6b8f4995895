/*
 * Turns members of a parsed simdjson object into plain C++ values, folding each failed lookup or
 * conversion into an empty optional, false or 0. The string readers build on one lookup and add
 * their own test, while the Boolean and integer readers fetch the raw element and switch on its
 * type, so an unchecked read happens only once the type is known. Nothing is kept between calls.
 * Returned views, objects and arrays point into the parser's document and must be used before its
 * next parse.
 */
#include "CorvaneKit/Logs/JSONAccessors.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "CorvaneKit/Support/UnicodeText.h"

namespace corvane {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// A JSON null still comes back as an element here; the callers' default branches turn it into
// false or 0.
std::optional<element> member(std::string_view key, simdjson::dom::object object) {
    element value;
    if (object.at_key(key).get(value)) return std::nullopt;
    return value;
}

// Casting a double outside the target range is undefined behaviour, so the limits are tested
// before the cast.
std::int64_t saturated(double value) {
    // 2^63 is exact as a double; every double below it and at or above -2^63 fits.
    constexpr double limit = 9223372036854775808.0;
    // NaN compares false with both limits and would otherwise reach the cast.
    if (std::isnan(value)) return 0;
    // Equality counts as too large because the maximum is 2^63 - 1, whereas -2^63 itself fits and
    // passes the next test.
    if (value >= limit) return std::numeric_limits<std::int64_t>::max();
    if (value < -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::int64_t decimalInteger(std::string_view text) {
    // from_chars takes a leading "-" but no "+"; "+-1" must not slip through.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be consumed, so "12a" and "1.5" give 0, as do empty text and digits that
    // overflow; unlike numbers, texts do not saturate.
    if (error != std::errc() || stop != end) return 0;
    return value;
}

}  // namespace

std::optional<std::string_view> jsonString(std::string_view key, simdjson::dom::object object) {
    std::string_view text;
    // A failed lookup carries its error through get_string, so one test covers both a missing key
    // and a wrong type.
    if (object.at_key(key).get_string().get(text)) return std::nullopt;
    return text;
}

std::optional<std::string_view> jsonNonEmptyString(std::string_view key,
                                                   simdjson::dom::object object) {
    const auto text = jsonString(key, object);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

std::optional<std::string_view> jsonNonBlankString(std::string_view key,
                                                   simdjson::dom::object object) {
    const auto text = jsonString(key, object);
    if (!text || trimmingWhitespaceAndNewlines(*text).empty()) return std::nullopt;
    return text;
}

bool jsonJoinedTexts(simdjson::dom::array parts, std::string& joined,
                     std::optional<std::string_view> type) {
    joined.clear();
    bool found = false;
    for (const auto element : parts) {
        simdjson::dom::object part;
        if (element.get(part)) continue;
        // An absent "type" compares unequal to any text, so such a part is skipped too.
        if (type && jsonString("type", part) != *type) continue;
        const auto text = jsonString("text", part);
        if (!text) continue;
        // Testing `found` instead of whether `joined` is empty keeps an empty first text: "" and
        // "a" join to a line feed followed by "a".
        if (found) joined += '\n';
        joined += *text;
        found = true;
    }
    return found;
}

bool jsonBool(std::string_view key, simdjson::dom::object object) {
    const auto value = member(key, object);
    if (!value) return false;
    switch (value->type()) {
        case element_type::BOOL:
            return value->get_bool().value_unsafe();
        case element_type::INT64:
            return value->get_int64().value_unsafe() != 0;
        case element_type::UINT64:
            return value->get_uint64().value_unsafe() != 0;
        case element_type::DOUBLE:
            return value->get_double().value_unsafe() != 0;
        default:
            return false;
    }
}

std::optional<simdjson::dom::object> jsonDictionary(std::string_view key,
                                                    simdjson::dom::object object) {
    simdjson::dom::object result;
    if (object.at_key(key).get(result)) return std::nullopt;
    return result;
}

std::optional<simdjson::dom::array> jsonArray(std::string_view key, simdjson::dom::object object) {
    simdjson::dom::array result;
    if (object.at_key(key).get(result)) return std::nullopt;
    return result;
}

std::int64_t jsonInt(std::string_view key, simdjson::dom::object object) {
    const auto value = member(key, object);
    if (!value) return 0;
    switch (value->type()) {
        case element_type::BOOL:
            return value->get_bool().value_unsafe() ? 1 : 0;
        case element_type::INT64:
            return value->get_int64().value_unsafe();
        case element_type::UINT64: {
            const std::uint64_t u = value->get_uint64().value_unsafe();
            constexpr auto max =
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            // Clamped before the cast: 9223372036854775808 becomes 9223372036854775807 instead of
            // turning negative.
            return u > max ? std::numeric_limits<std::int64_t>::max()
                           : static_cast<std::int64_t>(u);
        }
        case element_type::DOUBLE:
            return saturated(value->get_double().value_unsafe());
        case element_type::STRING:
            return decimalInteger(value->get_string().value_unsafe());
        default:
            return 0;
    }
}

}  // namespace corvane
