#include "CorvaneKit/Support/BinaryPlistReader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "CorvaneKit/Support/ParallelChunks.h"
#include "CorvaneKit/Support/PlistCodec.h"
#include "CorvaneKit/Support/PlistScalars.h"

namespace corvane::PlistCodec {

namespace {

// Deeper trees are no file of ours; the limit keeps a hostile one off the stack.
constexpr int maximumDepth = 256;
constexpr std::uint64_t trailerSize = 32;
// The elements of one long array (the index's records) are read by several threads, each
// taking at least this many.
constexpr std::size_t parallelChunk = 64;

// Thrown on the first flaw and caught at the top: no partial tree is ever returned.
struct Malformed {};

[[noreturn]] void fail() { throw Malformed{}; }

std::uint64_t bigEndian(const unsigned char* p, unsigned width) {
    switch (width) {
        case 1:
            return p[0];
        case 2:
            return std::uint64_t{p[0]} << 8 | p[1];
        case 4: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return std::endian::native == std::endian::little ? __builtin_bswap32(v) : v;
        }
        case 8: {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
        }
        default: {
            std::uint64_t v = 0;
            for (unsigned i = 0; i < width; ++i) v = v << 8 | p[i];
            return v;
        }
    }
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

class BinaryReader {
public:
    explicit BinaryReader(std::string_view bytes)
        : data_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(bytes.size()) {}

    std::optional<PropertyValue> read() {
        try {
            readTrailer();
            PropertyValue root;
            if (!readObject(rootIndex_, 0, root)) return std::nullopt;
            return root;
        } catch (const Malformed&) {
            return std::nullopt;
        }
    }

private:
    enum Kind : unsigned {
        simple = 0x0,
        integer = 0x1,
        real = 0x2,
        date = 0x3,
        data = 0x4,
        asciiText = 0x5,
        utf16Text = 0x6,
        uid = 0x8,
        array = 0xA,
        set = 0xC,
        dictionary = 0xD,
    };

    void readTrailer() {
        if (size_ < binaryMagic.size() + trailerSize ||
            std::memcmp(data_, binaryMagic.data(), binaryMagic.size()) != 0) {
            fail();
        }
        const unsigned char* trailer = data_ + size_ - trailerSize;
        offsetWidth_ = trailer[6];
        refWidth_ = trailer[7];
        objectCount_ = bigEndian(trailer + 8, 8);
        rootIndex_ = bigEndian(trailer + 16, 8);
        tableOffset_ = bigEndian(trailer + 24, 8);
        if (offsetWidth_ < 1 || offsetWidth_ > 8 || refWidth_ < 1 || refWidth_ > 8) fail();
        const std::uint64_t tableEnd = size_ - trailerSize;
        if (tableOffset_ < binaryMagic.size() || tableOffset_ > tableEnd) fail();
        if (objectCount_ == 0 || objectCount_ > (tableEnd - tableOffset_) / offsetWidth_) fail();
        if (rootIndex_ >= objectCount_) fail();
        budget_ = size_;
    }

    // The start of `length` bytes at `at`, all of them before the offset table.
    const unsigned char* span(std::uint64_t at, std::uint64_t length) const {
        if (at > tableOffset_ || length > tableOffset_ - at) fail();
        return data_ + at;
    }

    // The count in a marker's low bits, or in the integer that follows when they are all set.
    std::uint64_t readCount(unsigned info, std::uint64_t& at) const {
        if (info != 0x0F) return info;
        const unsigned marker = *span(at, 1);
        const unsigned width = 1u << (marker & 0x0F);
        if (marker >> 4 != integer || width > 8) fail();
        const std::uint64_t count = bigEndian(span(at + 1, width), width);
        at += 1 + width;
        return count;
    }

    // The references of a container: `count` of them at `at`.
    const unsigned char* refs(std::uint64_t at, std::uint64_t count) const {
        if (count > (tableOffset_ - std::min(at, tableOffset_)) / refWidth_) fail();
        return span(at, count * refWidth_);
    }

    std::uint64_t objectAt(std::uint64_t index) {
        if (index >= objectCount_) fail();
        // Shared objects read once per reference: the budget keeps a file from expanding.
        if (budget_ == 0) fail();
        --budget_;
        const std::uint64_t offset =
            bigEndian(data_ + tableOffset_ + index * offsetWidth_, offsetWidth_);
        if (offset < binaryMagic.size() || offset >= tableOffset_) fail();
        return offset;
    }

    // False, with `out` untouched, for a value of a kind we do not keep.
    bool readObject(std::uint64_t index, int depth, PropertyValue& out) {
        std::uint64_t at = objectAt(index);
        const unsigned marker = data_[at++];
        const unsigned info = marker & 0x0F;
        switch (marker >> 4) {
            case simple:
                if (info == 0x08 || info == 0x09) {
                    out = PropertyValue(info == 0x09);
                    return true;
                }
                if (info == 0x00) return false;  // null
                fail();
            case integer: {
                if (info > 4) fail();
                const unsigned width = 1u << info;
                const unsigned char* p = span(at, width);
                // Of a 16-byte integer the low half, as other readers take it.
                const std::uint64_t bits = width == 16 ? bigEndian(p + 8, 8) : bigEndian(p, width);
                out = PropertyValue(std::bit_cast<std::int64_t>(bits));
                return true;
            }
            case real:
                if (info == 2) {
                    out = PropertyValue(static_cast<double>(std::bit_cast<float>(
                        static_cast<std::uint32_t>(bigEndian(span(at, 4), 4)))));
                    return true;
                }
                if (info != 3) fail();
                out = PropertyValue(std::bit_cast<double>(bigEndian(span(at, 8), 8)));
                return true;
            case date:
                if (info != 3) fail();
                out = PropertyValue(
                    dateFromSeconds(std::bit_cast<double>(bigEndian(span(at, 8), 8))));
                return true;
            case data: {
                const std::uint64_t length = readCount(info, at);
                span(at, length);
                return false;
            }
            case asciiText:
            case utf16Text:
                out = PropertyValue(readText(marker, at));
                return true;
            case uid:
                span(at, info + 1);
                return false;
            case array:
            case set: {
                const std::uint64_t count = readCount(info, at);
                out = PropertyValue(readArray(index, count, at, depth));
                return true;
            }
            case dictionary: {
                const std::uint64_t count = readCount(info, at);
                out = PropertyValue(readDictionary(index, count, at, depth));
                return true;
            }
            default:
                fail();
        }
    }

    std::string readText(unsigned marker, std::uint64_t at) const {
        const std::uint64_t count = readCount(marker & 0x0F, at);
        if (marker >> 4 == asciiText) {
            const auto* p = reinterpret_cast<const char*>(span(at, count));
            unsigned char flaws = 0;
            // NUL and bytes beyond ASCII both wrap to 0x7F or more.
            for (std::uint64_t i = 0; i < count; ++i) {
                flaws |= static_cast<unsigned char>(static_cast<unsigned char>(p[i]) - 1) >= 0x7F;
            }
            const std::string_view text(p, count);
            return flaws ? cleanText(text) : std::string(text);
        }
        if (count > tableOffset_ / 2) fail();
        const unsigned char* p = span(at, count * 2);
        std::string out;
        out.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            char32_t c = static_cast<char32_t>(bigEndian(p + 2 * i, 2));
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
                const auto low = static_cast<char32_t>(bigEndian(p + 2 * i + 2, 2));
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
            // Unpaired surrogates and NUL become U+FFFD.
            if ((c >= 0xD800 && c <= 0xDFFF) || c == 0) c = 0xFFFD;
            appendUtf8(out, c);
        }
        return out;
    }

    // Containers on the path from the root; one met again is a cycle.
    void enter(std::uint64_t index, int depth) {
        if (depth >= maximumDepth) fail();
        for (int i = 0; i < depth; ++i) {
            if (path_[i] == index) fail();
        }
        path_[depth] = index;
    }

    std::uint64_t ref(const unsigned char* refs, std::uint64_t i) const {
        return bigEndian(refs + i * refWidth_, refWidth_);
    }

    PropertyValue::Array readArray(std::uint64_t index, std::uint64_t count, std::uint64_t at,
                                   int depth) {
        enter(index, depth);
        const unsigned char* elements = refs(at, count);
        PropertyValue::Array array(count);
        if (inParallel_ && count >= 2 * parallelChunk) {
            readInParallel(elements, depth, array);
        } else {
            readElements(elements, 0, count, depth, array);
        }
        return array;
    }

    void readElements(const unsigned char* elements, std::uint64_t begin, std::uint64_t end,
                      int depth, PropertyValue::Array& array) {
        for (std::uint64_t i = begin; i < end; ++i) {
            if (!readObject(ref(elements, i), depth + 1, array[i])) fail();
        }
    }

    // Each thread reads with its own copy of the state and may use up the whole budget left; what
    // they used together is charged afterwards.
    void readInParallel(const unsigned char* elements, int depth, PropertyValue::Array& array) {
        std::atomic<std::uint64_t> used = 0;
        forEachChunk(array.size(), parallelChunk, [&](std::size_t begin, std::size_t end) {
            BinaryReader part = *this;
            part.inParallel_ = false;
            part.readElements(elements, begin, end, depth, array);
            used += budget_ - part.budget_;
        });
        if (used > budget_) fail();
        budget_ -= used;
    }

    PropertyValue::Dictionary readDictionary(std::uint64_t index, std::uint64_t count,
                                             std::uint64_t at, int depth) {
        enter(index, depth);
        if (count > std::numeric_limits<std::uint64_t>::max() / 2) fail();
        const unsigned char* keys = refs(at, 2 * count);
        const unsigned char* values = keys + count * refWidth_;
        std::vector<PropertyValue::Dictionary::value_type> entries;
        entries.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            std::string key = readKey(ref(keys, i));
            auto& entry = entries.emplace_back(std::move(key), PropertyValue());
            if (!readObject(ref(values, i), depth + 1, entry.second)) entries.pop_back();
        }
        return PropertyValue::Dictionary::fromEntries(std::move(entries));
    }

    std::string readKey(std::uint64_t index) {
        const std::uint64_t at = objectAt(index);
        const unsigned marker = data_[at];
        if (marker >> 4 != asciiText && marker >> 4 != utf16Text) fail();
        return readText(marker, at + 1);
    }

    const unsigned char* data_;
    std::uint64_t size_;
    unsigned offsetWidth_ = 0;
    unsigned refWidth_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t rootIndex_ = 0;
    std::uint64_t tableOffset_ = 0;
    std::uint64_t budget_ = 0;
    bool inParallel_ = true;
    std::array<std::uint64_t, maximumDepth> path_{};
};

}  // namespace

std::optional<PropertyValue> readBinary(std::string_view bytes) {
    return BinaryReader(bytes).read();
}

}  // namespace corvane::PlistCodec
