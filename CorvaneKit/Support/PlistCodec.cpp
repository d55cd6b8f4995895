#include "CorvaneKit/Support/PlistCodec.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

#include "CorvaneKit/Support/Utf8.h"

namespace corvane::PlistCodec {

namespace {

constexpr std::int64_t microsPerSecond = 1'000'000;
constexpr std::int64_t referenceMicros = 978'307'200 * microsPerSecond;  // 2001-01-01
constexpr std::int64_t earliestMicros = std::int64_t{INT32_MIN} * microsPerSecond;
constexpr std::int64_t latestMicros = std::int64_t{INT32_MAX} * microsPerSecond;
// Deeper trees are no file of ours; the limit keeps a hostile one off the stack.
constexpr int maximumDepth = 256;

struct NodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

std::string cleanText(std::string_view text) {
    std::string clean = sanitizedUtf8(text);
    if (clean.find('\0') == std::string::npos) return clean;
    std::string out;
    out.reserve(clean.size() + 8);
    for (const char c : clean) {
        if (c == '\0') {
            out += "\xEF\xBF\xBD";
        } else {
            out += c;
        }
    }
    return out;
}

// The library writes a date as seconds + microseconds / 10^6 and reads the magnitude back with
// its microseconds truncated, so one may go missing. We write even counts, which lets the
// reader round an odd count back up.
plist_t newDate(Date date) {
    const double t = std::clamp(date.secondsSince1970, earliestDate.secondsSince1970,
                                latestDate.secondsSince1970);
    std::int64_t micros = std::isnan(t)
                              ? earliestMicros
                              : 2 * std::llround(t * (microsPerSecond / 2)) - referenceMicros;
    micros = std::clamp(micros, earliestMicros, latestMicros);
    // Within the second before the reference date the library loses the sign on reading.
    if (micros > -microsPerSecond && micros < 0) {
        micros = micros < -microsPerSecond / 2 ? -microsPerSecond : 0;
    }
    std::int64_t seconds = micros / microsPerSecond;
    std::int64_t fraction = micros % microsPerSecond;
    if (fraction < 0) {
        seconds -= 1;
        fraction += microsPerSecond;
    }
    return plist_new_date(static_cast<std::int32_t>(seconds), static_cast<std::int32_t>(fraction));
}

Date readDate(plist_t node) {
    std::int32_t seconds = 0, fraction = 0;
    plist_get_date_val(node, &seconds, &fraction);
    std::int64_t magnitude =
        std::abs(std::int64_t{seconds}) * microsPerSecond + std::abs(std::int64_t{fraction});
    magnitude += magnitude & 1;
    const std::int64_t micros = seconds < 0 ? -magnitude : magnitude;
    return Date(static_cast<double>(micros + referenceMicros) / microsPerSecond);
}

plist_t toNode(const PropertyValue& value) {
    struct Visitor {
        plist_t operator()(bool b) const { return plist_new_bool(b ? 1 : 0); }
        // Property-list integers are signed on disk; the library's unsigned type carries the bits.
        plist_t operator()(std::int64_t i) const {
            return plist_new_uint(static_cast<std::uint64_t>(i));
        }
        plist_t operator()(double d) const { return plist_new_real(d); }
        plist_t operator()(const std::string& s) const {
            return plist_new_string(cleanText(s).c_str());
        }
        plist_t operator()(Date d) const { return newDate(d); }
        plist_t operator()(const PropertyValue::Array& array) const {
            plist_t node = plist_new_array();
            for (const auto& element : array) plist_array_append_item(node, toNode(element));
            return node;
        }
        plist_t operator()(const PropertyValue::Dictionary& dictionary) const {
            plist_t node = plist_new_dict();
            for (const auto& [key, element] : dictionary) {
                plist_dict_set_item(node, cleanText(key).c_str(), toNode(element));
            }
            return node;
        }
    };
    return std::visit(Visitor{}, value.storage());
}

bool isKept(plist_type type) {
    switch (type) {
        case PLIST_BOOLEAN:
        case PLIST_UINT:
        case PLIST_REAL:
        case PLIST_STRING:
        case PLIST_DATE:
        case PLIST_ARRAY:
        case PLIST_DICT:
            return true;
        default:
            return false;
    }
}

std::optional<PropertyValue> fromNode(plist_t node, int depth) {
    if (!node || depth > maximumDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return PropertyValue(b != 0);
        }
        case PLIST_UINT: {
            std::uint64_t u = 0;
            plist_get_uint_val(node, &u);
            return PropertyValue(static_cast<std::int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return PropertyValue(d);
        }
        case PLIST_STRING: {
            std::uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            if (!text) return std::nullopt;
            return PropertyValue(cleanText(std::string_view(text, length)));
        }
        case PLIST_DATE:
            return PropertyValue(readDate(node));
        case PLIST_ARRAY: {
            PropertyValue::Array array;
            const std::uint32_t size = plist_array_get_size(node);
            array.reserve(size);
            for (std::uint32_t i = 0; i < size; ++i) {
                auto element = fromNode(plist_array_get_item(node, i), depth + 1);
                if (!element) return std::nullopt;
                array.push_back(std::move(*element));
            }
            return PropertyValue(std::move(array));
        }
        case PLIST_DICT: {
            PropertyValue::Dictionary dictionary;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            if (!it) return std::nullopt;
            bool failed = false;
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                if (!key) break;
                std::string name = cleanText(key);
                std::free(key);
                if (!isKept(plist_get_node_type(item))) continue;
                auto element = fromNode(item, depth + 1);
                if (!element) {
                    failed = true;
                    break;
                }
                dictionary.insert_or_assign(std::move(name), std::move(*element));
            }
            std::free(it);
            if (failed) return std::nullopt;
            return PropertyValue(std::move(dictionary));
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> encodeBinary(const PropertyValue& value) {
    const Node root(toNode(value));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(static_cast<plist_t>(root.get()), &bytes, &length);
    if (!bytes || length == 0) {
        if (bytes) plist_to_bin_free(bytes);
        return std::nullopt;
    }
    std::string result(bytes, length);
    plist_to_bin_free(bytes);
    return result;
}

std::optional<PropertyValue> decode(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    plist_t parsed = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &parsed);
    const Node root(parsed);
    return fromNode(parsed, 0);
}

}  // namespace corvane::PlistCodec
