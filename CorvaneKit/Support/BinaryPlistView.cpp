/*
 * Gives checked access to the objects of a binary property list without copying the bytes, which
 * must outlive the view. The constructor reads the trailer at the end of the file and validates
 * the widths, counts and table position that later lookups rely on. `object` then turns a
 * reference into a kind, a size hint and a position, and the typed readers decode from there.
 * Their reads pass through `span`, which ends the object area at the offset table. The budget is
 * the only state that changes after construction.
 */
#include "CorvaneKit/Support/BinaryPlistView.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "CorvaneKit/Support/PlistCodec.h"
#include "CorvaneKit/Support/PlistScalars.h"

namespace corvane::PlistCodec {

namespace {

constexpr std::uint64_t trailerSize = 32;

[[noreturn]] void fail() { throw MalformedPlist(); }

// Widths run from 1 to 8. The common ones have their own cases, with `memcpy` because the bytes
// may be unaligned; the loop takes the rest, so 01 02 03 with width 3 gives 0x010203.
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

// Expects a code point that is no surrogate; `text` replaces those first. U+20AC takes the third
// branch and becomes E2 82 AC.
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

}  // namespace

// Does not check `i`. `refs` has verified the whole run of references, so the index must stay
// within the run it was asked for.
BinaryPlistView::Ref BinaryPlistView::Refs::operator[](std::uint64_t i) const {
    return bigEndian(bytes + i * width, width);
}

BinaryPlistView::BinaryPlistView(std::string_view bytes)
    : data_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(bytes.size()) {
    // The size test comes first, so that neither the comparison nor the trailer reads outside the
    // bytes.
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
    // Must precede the divisions by these widths, here and in `refs`, where a zero would be
    // undefined.
    if (offsetWidth_ < 1 || offsetWidth_ > 8 || refWidth_ < 1 || refWidth_ > 8) fail();
    const std::uint64_t tableEnd = size_ - trailerSize;
    if (tableOffset_ < binaryMagic.size() || tableOffset_ > tableEnd) fail();
    // Dividing avoids the overflow that multiplying a huge count could cause. A table area of 10
    // bytes with 2-byte offsets allows at most 5 objects.
    if (objectCount_ == 0 || objectCount_ > (tableEnd - tableOffset_) / offsetWidth_) fail();
    if (rootIndex_ >= objectCount_) fail();
    budget_ = size_;
}

// The start of `length` bytes at `at`, all of them before the offset table.
const unsigned char* BinaryPlistView::span(std::uint64_t at, std::uint64_t length) const {
    // Compares with what is left instead of adding, since `at + length` could wrap. With the table
    // at 100, a start of 90 allows 10 bytes but not 11.
    if (at > tableOffset_ || length > tableOffset_ - at) fail();
    return data_ + at;
}

// The count in a marker's low bits, or in the integer that follows when they are all set.
std::uint64_t BinaryPlistView::readCount(unsigned info, std::uint64_t& at) const {
    if (info != 0x0F) return info;
    // The count is stored as an integer object of its own. After a marker 5F, the bytes 10 14 mean
    // a one-byte integer with value 20, and `at` moves on by 2 to the first byte of the content.
    const unsigned marker = *span(at, 1);
    const unsigned width = 1u << (marker & 0x0F);
    if (marker >> 4 != integer || width > 8) fail();
    const std::uint64_t count = bigEndian(span(at + 1, width), width);
    at += 1 + width;
    return count;
}

BinaryPlistView::Refs BinaryPlistView::refs(std::uint64_t at, std::uint64_t count) const {
    // The `min` keeps the subtraction from wrapping when `at` lies beyond the table; `span` then
    // refuses that position even for a count of zero.
    if (count > (tableOffset_ - std::min(at, tableOffset_)) / refWidth_) fail();
    return {span(at, count * refWidth_), count, refWidth_};
}

BinaryPlistView::Object BinaryPlistView::object(Ref index) {
    if (index >= objectCount_) fail();
    if (budget_ == 0) fail();
    // Charged on each visit, not once per object, so an object reached by many references costs
    // its price each time.
    --budget_;
    const std::uint64_t offset =
        bigEndian(data_ + tableOffset_ + index * offsetWidth_, offsetWidth_);
    if (offset < binaryMagic.size() || offset >= tableOffset_) fail();
    const unsigned marker = data_[offset];
    // The marker's high half is the kind and its low half the info: D3 is a dictionary with 3
    // entries.
    return {index, marker >> 4, marker & 0x0F, offset + 1};
}

void BinaryPlistView::charge(std::uint64_t used) {
    // Tested first because the unsigned budget would wrap round to a huge value.
    if (used > budget_) fail();
    budget_ -= used;
}

bool BinaryPlistView::isKept(const Object& object) const {
    switch (object.kind) {
        case simple:
            if (object.info == 0x00) return false;  // null
            if (object.info != 0x08 && object.info != 0x09) fail();
            return true;
        case data: {
            std::uint64_t at = object.at;
            const std::uint64_t length = readCount(object.info, at);
            // The bytes are dropped, but a length running past the objects still makes the file
            // malformed.
            span(at, length);
            return false;
        }
        case uid:
            span(object.at, object.info + 1);
            return false;
        case integer:
        case real:
        case date:
        case asciiText:
        case utf16Text:
        case array:
        case set:
        case dictionary:
            return true;
        default:
            fail();
    }
}

std::int64_t BinaryPlistView::integerValue(const Object& object) const {
    if (object.info > 4) fail();
    // The info is a power of two: 0 to 4 stand for 1 to 16 bytes. Shorter integers are not
    // sign-extended, so the single byte FF reads as 255, and only the 8 low bytes of the longer
    // forms can yield a negative number.
    const unsigned width = 1u << object.info;
    const unsigned char* p = span(object.at, width);
    const std::uint64_t bits = width == 16 ? bigEndian(p + 8, 8) : bigEndian(p, width);
    return std::bit_cast<std::int64_t>(bits);
}

double BinaryPlistView::realValue(const Object& object) const {
    if (object.info == 2) {
        return static_cast<double>(
            std::bit_cast<float>(static_cast<std::uint32_t>(bigEndian(span(object.at, 4), 4))));
    }
    if (object.info != 3) fail();
    return std::bit_cast<double>(bigEndian(span(object.at, 8), 8));
}

Date BinaryPlistView::dateValue(const Object& object) const {
    if (object.info != 3) fail();
    return dateFromSeconds(std::bit_cast<double>(bigEndian(span(object.at, 8), 8)));
}

std::string BinaryPlistView::text(const Object& object) const {
    std::uint64_t at = object.at;
    const std::uint64_t count = readCount(object.info, at);
    if (object.kind == asciiText) {
        const auto* p = reinterpret_cast<const char*>(span(at, count));
        // Gathers flaws without leaving the loop early. 'A' (41) wraps to 40 and passes, 7F to 7E
        // and passes, 00 to FF and 80 to 7F are flaws. Only a flawed text pays for cleaning.
        unsigned char flaws = 0;
        // NUL and bytes beyond ASCII both wrap to 0x7F or more.
        for (std::uint64_t i = 0; i < count; ++i) {
            flaws |= static_cast<unsigned char>(static_cast<unsigned char>(p[i]) - 1) >= 0x7F;
        }
        const std::string_view text(p, count);
        return flaws ? cleanText(text) : std::string(text);
    }
    if (object.kind != utf16Text) fail();
    // Keeps `count * 2` below from wrapping.
    if (count > tableOffset_ / 2) fail();
    const unsigned char* p = span(at, count * 2);
    std::string out;
    out.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        char32_t c = static_cast<char32_t>(bigEndian(p + 2 * i, 2));
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
            const auto low = static_cast<char32_t>(bigEndian(p + 2 * i + 2, 2));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // The units D83D DE00 give 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step on
                // `i` passes over the low half, which would otherwise be read again as unpaired.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // Unpaired surrogates and NUL become U+FFFD.
        if ((c >= 0xD800 && c <= 0xDFFF) || c == 0) c = 0xFFFD;
        appendUtf8(out, c);
    }
    // A few characters beyond ASCII double the buffer; the records keep these texts for good.
    out.shrink_to_fit();
    return out;
}

// The result points into the file's bytes and is valid only as long as they are. A bad length
// still throws.
std::string_view BinaryPlistView::storedAscii(const Object& object) const {
    if (object.kind != asciiText) return {};
    std::uint64_t at = object.at;
    const std::uint64_t count = readCount(object.info, at);
    return {reinterpret_cast<const char*>(span(at, count)), count};
}

BinaryPlistView::Refs BinaryPlistView::elements(const Object& object) const {
    if (!isArray(object)) fail();
    std::uint64_t at = object.at;
    const std::uint64_t count = readCount(object.info, at);
    return refs(at, count);
}

BinaryPlistView::Refs BinaryPlistView::entries(const Object& object) const {
    if (object.kind != dictionary) fail();
    std::uint64_t at = object.at;
    const std::uint64_t count = readCount(object.info, at);
    // The keys and values are checked as one run of twice the count, so the doubling must not
    // wrap.
    if (count > std::numeric_limits<std::uint64_t>::max() / 2) fail();
    Refs keys = refs(at, 2 * count);
    // The count is cut back to the keys alone, while the checked run still covers the values
    // behind them.
    keys.count = count;
    return keys;
}

}  // namespace corvane::PlistCodec
