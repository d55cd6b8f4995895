#include "CorvaneKit/Support/BinaryPlistWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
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
//
// With a sink the bytes leave in chunks of one reused buffer: a large index then never sits in
// memory twice, and never costs the page faults of a buffer its size.
class BinaryWriter {
public:
    BinaryWriter(const PropertyValue& root, const ChunkSink* sink)
        : root_(root), sink_(sink), objectCount_(countObjects(root)) {
        smallIntegers_.fill(notWritten);
    }

    // False when the sink refused a chunk.
    bool write() {
        offsets_.reserve(objectCount_);
        out_.reserve(sink_ ? chunkSize + chunkSize / 4 : objectCount_ * 12);
        out_ = "bplist00";
        const std::uint64_t top = writeValue(root_);
        const std::uint64_t tableOffset = position();
        const int offsetWidth = byteWidth(tableOffset);
        for (std::size_t i = 0; i < offsets_.size(); i += offsetsPerChunk) {
            appendBigEndian(offsets_.data() + i, std::min(offsetsPerChunk, offsets_.size() - i),
                            offsetWidth);
            flushIfFull();
        }
        out_.append(6, '\0');
        out_ += static_cast<char>(offsetWidth);
        out_ += static_cast<char>(refWidth_);
        appendBigEndian(offsets_.size(), 8);
        appendBigEndian(top, 8);
        appendBigEndian(tableOffset, 8);
        if (sink_) flush();
        return !failed_;
    }

    std::string bytes() && { return std::move(out_); }

private:
    static constexpr std::size_t chunkSize = std::size_t{1} << 20;
    static constexpr std::size_t offsetsPerChunk = 1 << 16;

    std::uint64_t position() const { return flushed_ + out_.size(); }

    void flushIfFull() {
        if (sink_ && out_.size() >= chunkSize) flush();
    }

    void flush() {
        if (!failed_ && !(*sink_)(out_)) failed_ = true;
        flushed_ += out_.size();
        out_.clear();
    }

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

    // The low `width` bytes of `value`, most significant first, at `to`.
    static void storeBigEndian(char* to, std::uint64_t value, int width) {
        const std::uint64_t big =
            std::endian::native == std::endian::little ? __builtin_bswap64(value) : value;
        std::memcpy(to, reinterpret_cast<const char*>(&big) + 8 - width,
                    static_cast<std::size_t>(width));
    }

    void appendBigEndian(std::uint64_t value, int width) {
        char bytes[8];
        storeBigEndian(bytes, value, width);
        out_.append(bytes, static_cast<std::size_t>(width));
    }

    // Many integers of one width, written in place.
    void appendBigEndian(const std::uint64_t* values, std::size_t count, int width) {
        const std::size_t at = out_.size();
        out_.resize(at + count * static_cast<std::size_t>(width));
        char* to = out_.data() + at;
        for (std::size_t i = 0; i < count; ++i, to += width) storeBigEndian(to, values[i], width);
    }

    std::uint64_t beginObject() {
        flushIfFull();
        offsets_.push_back(position());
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
        appendBigEndian(refs_.data() + from, refs_.size() - from, refWidth_);
        refs_.resize(from);
    }

    // Without NUL and below 0x80: the common case, which needs no UTF-8 check.
    static bool isPlainAscii(std::string_view text) {
        unsigned char flaws = 0;
        for (const char c : text) {
            flaws |= static_cast<unsigned char>(static_cast<unsigned char>(c) - 1) >= 0x7F;
        }
        return !flaws;
    }

    std::uint64_t writeText(std::string_view text) {
        if (!isPlainAscii(text) && !isCleanText(text)) return writeCleanText(cleanText(text));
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
        if (isPlainAscii(text)) {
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
    const ChunkSink* sink_;
    const std::uint64_t objectCount_;
    const int refWidth_ = byteWidth(objectCount_);
    std::string out_;
    std::uint64_t flushed_ = 0;
    bool failed_ = false;
    std::vector<std::uint64_t> offsets_;
    // Child references of the containers being written, innermost last.
    std::vector<std::uint64_t> refs_;
    std::vector<SharedText> sharedTexts_ = std::vector<SharedText>(4096);
    std::array<std::uint64_t, smallIntegers> smallIntegers_;
    std::u16string utf16_;
};

}  // namespace

std::string writeBinary(const PropertyValue& value) {
    BinaryWriter writer(value, nullptr);
    writer.write();
    return std::move(writer).bytes();
}

bool writeBinary(const PropertyValue& value, const ChunkSink& sink) {
    return BinaryWriter(value, &sink).write();
}

}  // namespace corvane::PlistCodec
