#include "CorvaneKit/Support/BinaryPlistWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "CorvaneKit/Support/PlistScalars.h"

namespace corvane::PlistCodec {

namespace {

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
                w.appendDouble(0x33, writtenDateSeconds(d));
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

}  // namespace

std::string writeBinary(const PropertyValue& value) { return BinaryWriter(value).write(); }

}  // namespace corvane::PlistCodec
