#include "CorvaneKit/Support/PlistCodec.h"

#include <plist/plist.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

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

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

bool isCleanText(std::string_view text) {
    return text.find('\0') == std::string_view::npos && isWellFormedUtf8(text);
}

// Well-formed UTF-8 without NUL bytes, which the format's readers take for the end of a text.
std::string cleanText(std::string_view text) {
    std::string clean = sanitizedUtf8(text);
    if (clean.find('\0') == std::string::npos) return clean;
    std::string out;
    out.reserve(clean.size() + 8);
    for (const char c : clean) {
        if (c == '\0') {
            out += replacementCharacter;
        } else {
            out += c;
        }
    }
    return out;
}

// Seconds since the reference date as written. libplist reads a date back as whole seconds and
// truncated microseconds, so one microsecond may go missing; we write even counts, which lets
// `readDate` round an odd count back up.
double plistDateSeconds(Date date) {
    const double t = std::clamp(date.secondsSince1970, earliestDate.secondsSince1970,
                                latestDate.secondsSince1970);
    std::int64_t micros = std::isnan(t)
                              ? earliestMicros
                              : 2 * std::llround(t * (microsPerSecond / 2)) - referenceMicros;
    micros = std::clamp(micros, earliestMicros, latestMicros);
    // Within the second before the reference date libplist loses the sign on reading.
    if (micros > -microsPerSecond && micros < 0) {
        micros = micros < -microsPerSecond / 2 ? -microsPerSecond : 0;
    }
    return static_cast<double>(micros) / microsPerSecond;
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

int byteWidth(std::uint64_t n) {
    if (n <= 0xFF) return 1;
    if (n <= 0xFFFF) return 2;
    if (n <= 0xFFFF'FFFF) return 4;
    return 8;
}

int log2Width(int width) { return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3; }

// The binary format ("bplist00"), written in one pass, children before their container.
// libplist's own writer looks every object up in a table of fixed size, so its time grows with
// the square of the number of objects: minutes for an index of a few thousand sessions.
class BinaryWriter {
public:
    explicit BinaryWriter(const PropertyValue& root)
        : root_(root), objectCount_(countObjects(root)) {
        smallIntegers_.fill(notWritten);
    }

    std::string write() {
        offsets_.reserve(objectCount_);
        out_.reserve(objectCount_ * 12);
        out_ = "bplist00";
        const std::uint64_t top = writeValue(root_);
        const std::uint64_t tableOffset = out_.size();
        const int offsetWidth = byteWidth(tableOffset);
        for (const std::uint64_t offset : offsets_) appendBigEndian(offset, offsetWidth);
        out_.append(6, '\0');
        out_ += static_cast<char>(offsetWidth);
        out_ += static_cast<char>(refWidth_);
        appendBigEndian(offsets_.size(), 8);
        appendBigEndian(top, 8);
        appendBigEndian(tableOffset, 8);
        return std::move(out_);
    }

private:
    // An upper bound: shared texts and small integers are written once.
    static std::uint64_t countObjects(const PropertyValue& value) {
        if (const auto* array = value.asArray()) {
            std::uint64_t n = 1;
            for (const auto& element : *array) n += countObjects(element);
            return n;
        }
        if (const auto* dictionary = value.asDictionary()) {
            std::uint64_t n = 1;
            for (const auto& [key, element] : *dictionary) n += 1 + countObjects(element);
            return n;
        }
        return 1;
    }

    void appendBigEndian(std::uint64_t value, int width) {
        char bytes[8];
        for (int i = width - 1; i >= 0; --i, value >>= 8) {
            bytes[i] = static_cast<char>(value & 0xFF);
        }
        out_.append(bytes, static_cast<std::size_t>(width));
    }

    std::uint64_t beginObject() {
        offsets_.push_back(out_.size());
        return offsets_.size() - 1;
    }

    // Readers take 1-, 2- and 4-byte integers as unsigned and 8-byte ones as signed.
    void appendInteger(std::int64_t value) {
        const int width = value < 0 ? 8 : byteWidth(static_cast<std::uint64_t>(value));
        out_ += static_cast<char>(0x10 | log2Width(width));
        appendBigEndian(static_cast<std::uint64_t>(value), width);
    }

    void appendMarker(unsigned char kind, std::uint64_t count) {
        if (count < 15) {
            out_ += static_cast<char>(kind | count);
        } else {
            out_ += static_cast<char>(kind | 0x0F);
            appendInteger(static_cast<std::int64_t>(count));
        }
    }

    void appendDouble(unsigned char marker, double value) {
        out_ += static_cast<char>(marker);
        appendBigEndian(std::bit_cast<std::uint64_t>(value), 8);
    }

    void appendRefs(std::size_t from) {
        for (std::size_t i = from; i < refs_.size(); ++i) appendBigEndian(refs_[i], refWidth_);
        refs_.resize(from);
    }

    std::uint64_t writeText(std::string_view text) {
        if (!isCleanText(text)) return writeCleanText(cleanText(text));
        if (text.size() > maximumSharedText) return writeCleanText(text);
        // Keys and short values (models, days, names) repeat in every record, so they go through
        // a small direct-mapped cache: a hit is written once, a miss only costs a duplicate.
        SharedText& slot = sharedTexts_[std::hash<std::string_view>()(text) % sharedTexts_.size()];
        if (slot.index != notWritten && slot.text == text) return slot.index;
        slot = {text, writeCleanText(text)};
        return slot.index;
    }

    std::uint64_t writeCleanText(std::string_view text) {
        const std::uint64_t index = beginObject();
        if (std::all_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            appendMarker(0x50, text.size());
            out_.append(text);
            return index;
        }
        utf16_.clear();
        for (std::size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            char32_t c = length == 1 ? lead : lead & (0x7F >> length);
            for (int k = 1; k < length; ++k) c = (c << 6) | (text[i + k] & 0x3F);
            i += length;
            if (c >= 0x10000) {
                c -= 0x10000;
                utf16_.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
                utf16_.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
            } else {
                utf16_.push_back(static_cast<char16_t>(c));
            }
        }
        appendMarker(0x60, utf16_.size());
        for (const char16_t unit : utf16_) appendBigEndian(unit, 2);
        return index;
    }

    std::uint64_t writeValue(const PropertyValue& value) {
        struct Visitor {
            BinaryWriter& w;
            std::uint64_t operator()(bool b) const {
                const auto index = w.beginObject();
                w.out_ += static_cast<char>(b ? 0x09 : 0x08);
                return index;
            }
            std::uint64_t operator()(std::int64_t i) const {
                const bool small = i >= 0 && i < std::int64_t(smallIntegers);
                if (small && w.smallIntegers_[i] != notWritten) return w.smallIntegers_[i];
                const auto index = w.beginObject();
                w.appendInteger(i);
                if (small) w.smallIntegers_[i] = index;
                return index;
            }
            std::uint64_t operator()(double d) const {
                const auto index = w.beginObject();
                w.appendDouble(0x23, d);
                return index;
            }
            std::uint64_t operator()(const std::string& s) const { return w.writeText(s); }
            std::uint64_t operator()(Date d) const {
                const auto index = w.beginObject();
                w.appendDouble(0x33, plistDateSeconds(d));
                return index;
            }
            std::uint64_t operator()(const PropertyValue::Array& array) const {
                const std::size_t from = w.refs_.size();
                for (const auto& element : array) w.refs_.push_back(w.writeValue(element));
                const auto index = w.beginObject();
                w.appendMarker(0xA0, array.size());
                w.appendRefs(from);
                return index;
            }
            std::uint64_t operator()(const PropertyValue::Dictionary& dictionary) const {
                const std::size_t from = w.refs_.size();
                for (const auto& entry : dictionary) w.refs_.push_back(w.writeText(entry.first));
                for (const auto& entry : dictionary) w.refs_.push_back(w.writeValue(entry.second));
                const auto index = w.beginObject();
                w.appendMarker(0xD0, dictionary.size());
                w.appendRefs(from);
                return index;
            }
        };
        return std::visit(Visitor{*this}, value.storage());
    }

    static constexpr std::size_t maximumSharedText = 64;
    static constexpr std::size_t smallIntegers = 256;
    static constexpr std::uint64_t notWritten = ~std::uint64_t{0};
    struct SharedText {
        std::string_view text;
        std::uint64_t index = notWritten;
    };

    const PropertyValue& root_;
    const std::uint64_t objectCount_;
    const int refWidth_ = byteWidth(objectCount_);
    std::string out_;
    std::vector<std::uint64_t> offsets_;
    // Child references of the containers being written, innermost last.
    std::vector<std::uint64_t> refs_;
    std::vector<SharedText> sharedTexts_ = std::vector<SharedText>(4096);
    std::array<std::uint64_t, smallIntegers> smallIntegers_;
    std::u16string utf16_;
};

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
            // Walked with an iterator: reading by index costs a walk from the start each time.
            PropertyValue::Array array;
            array.reserve(plist_array_get_size(node));
            plist_array_iter it = nullptr;
            plist_array_new_iter(node, &it);
            if (!it) return std::nullopt;
            bool failed = false;
            for (;;) {
                plist_t item = nullptr;
                plist_array_next_item(node, it, &item);
                if (!item) break;
                auto element = fromNode(item, depth + 1);
                if (!element) {
                    failed = true;
                    break;
                }
                array.push_back(std::move(*element));
            }
            std::free(it);
            if (failed) return std::nullopt;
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
                dictionary.emplace_hint(dictionary.end(), std::move(name), std::move(*element));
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

std::string encodeBinary(const PropertyValue& value) { return BinaryWriter(value).write(); }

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
