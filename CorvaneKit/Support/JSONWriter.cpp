/*
 * Writes a JSON tree as text without whitespace, by a recursive walk that appends to a single
 * string. Object keys and text values share one escaping routine, and integers and floating-point
 * numbers share one formatter. A value that JSON cannot express throws JSONWriteError from
 * wherever it sits in the tree, and the caller then gets no partial text, since the string is
 * local to compact().
 */
#include "CorvaneKit/Support/JSONWriter.h"

#include <charconv>
#include <cmath>

#include <utf8proc.h>

namespace corvane {
namespace {

// Checks the whole text before appending anything, then escapes byte by byte. That cannot split a
// character, because the bytes of a multi-byte UTF-8 sequence are all 0x80 or above and match no
// escape.
void writeString(std::string& out, const std::string& text) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    for (utf8proc_ssize_t i = 0; i < size;) {
        utf8proc_int32_t codepoint = 0;
        // Passing the remaining size makes a sequence cut off at the end of the text an error
        // instead of a read past it.
        const utf8proc_ssize_t length = utf8proc_iterate(bytes + i, size - i, &codepoint);
        if (length <= 0) throw JSONWriteError("Invalid UTF-8 in a JSON text");
        i += length;
    }

    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                // JSON also permits a bare slash, so this case changes the output bytes but not
                // the decoded text.
                out += "\\/";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += hex[static_cast<unsigned char>(c) >> 4];
                    out += hex[static_cast<unsigned char>(c) & 0x0F];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

template <class Number>
void writeNumber(std::string& out, Number number) {
    // Enough for the longest results, 20 characters for a 64-bit integer and 24 for a double, so
    // the conversion has no error to check.
    char buffer[32];
    // For a double this is the shortest text that reads back as the same value, whatever the
    // locale: 0.1 gives "0.1", and 1.0 gives "1" without a fraction.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr);
}

void writeValue(std::string& out, const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::null:
            out += "null";
            return;
        case Type::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Type::number_integer:
            writeNumber(out, value.get<std::int64_t>());
            return;
        case Type::number_unsigned:
            // Kept apart from the signed case because values above INT64_MAX do not fit there.
            writeNumber(out, value.get<std::uint64_t>());
            return;
        case Type::number_float: {
            const double number = value.get<double>();
            // JSON has no notation for NaN or infinity, and to_chars would write them as bare
            // words.
            if (!std::isfinite(number)) throw JSONWriteError("Invalid number in JSON");
            writeNumber(out, number);
            return;
        }
        case Type::string:
            writeString(out, value.get_ref<const std::string&>());
            return;
        case Type::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ',';
                first = false;
                writeValue(out, element);
            }
            out += ']';
            return;
        }
        case Type::object: {
            // nlohmann's default object is a std::map, so members come in sorted key order.
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
                if (!first) out += ',';
                first = false;
                writeString(out, key);
                out += ':';
                writeValue(out, member);
            }
            out += '}';
            return;
        }
        // Both kinds leave the switch and reach the throw below.
        case Type::binary:
        case Type::discarded:
            break;
    }
    throw JSONWriteError("Value not representable in JSON");
}

}  // namespace

std::string JSONWriter::compact(const nlohmann::json& value) {
    std::string out;
    writeValue(out, value);
    return out;
}

}  // namespace corvane
