/*
 * Encodes values into binary property-list objects. Each object call notes an offset, appends
 * bytes to one buffer and returns an index; callers push that index, and the enclosing container
 * call later takes it off the pending stack. With a sink, full buffers are handed over between
 * objects, and finish adds the offset table and trailer. Without one, the bytes stay in memory for
 * takeFragment, and another writer's append renumbers and places them. Failures set a flag that
 * finish and takeFragment report.
 */
#include "CorvaneKit/Support/PlistStreamWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "CorvaneKit/Support/PlistCodec.h"
#include "CorvaneKit/Support/PlistScalars.h"

namespace corvane::PlistCodec {

namespace {

constexpr std::size_t chunkSize = std::size_t{1} << 20;
constexpr std::size_t offsetsPerChunk = 1 << 16;

int byteWidth(std::uint64_t n) {
    if (n <= 0xFF) return 1;
    if (n <= 0xFFFF) return 2;
    if (n <= 0xFFFF'FFFF) return 4;
    return 8;
}

int log2Width(int width) { return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3; }

// Calls `f` with `width` (1, 2, 4 or 8) as a constant, so that the copy it makes has a fixed
// size: a copy of a variable size is a call, and every reference and offset passes here.
template <class F>
decltype(auto) withFixedWidth(int width, F&& f) {
    switch (width) {
        case 1:
            return f(std::integral_constant<std::size_t, 1>{});
        case 2:
            return f(std::integral_constant<std::size_t, 2>{});
        case 4:
            return f(std::integral_constant<std::size_t, 4>{});
        default:
            return f(std::integral_constant<std::size_t, 8>{});
    }
}

// The low `width` bytes of `value`, most significant first, at `to`.
void storeBigEndian(char* to, std::uint64_t value, int width) {
    // In big-endian order the low bytes come last, so the copy starts at 8 - width: 0x1234 at
    // width 2 gives 12 34.
    const std::uint64_t big =
        std::endian::native == std::endian::little ? __builtin_bswap64(value) : value;
    withFixedWidth(width, [&](auto fixed) {
        std::memcpy(to, reinterpret_cast<const char*>(&big) + 8 - fixed, fixed);
    });
}

std::uint64_t loadBigEndian(const char* from, int width) {
    std::uint64_t big = 0;
    withFixedWidth(width, [&](auto fixed) {
        std::memcpy(reinterpret_cast<char*>(&big) + 8 - fixed, from, fixed);
    });
    return std::endian::native == std::endian::little ? __builtin_bswap64(big) : big;
}

// Without NUL and below 0x80: the common case, which needs no UTF-8 check.
bool isPlainAscii(std::string_view text) {
    unsigned char flaws = 0;
    for (const char c : text) {
        // NUL wraps to 0xFF and 0x80 becomes 0x7F, so one comparison catches both; 0x7F becomes
        // 0x7E and passes.
        flaws |= static_cast<unsigned char>(static_cast<unsigned char>(c) - 1) >= 0x7F;
    }
    return !flaws;
}

}  // namespace

// The sink is kept by address and must outlive the writer. The header sits in the buffer, so
// object offsets count it.
PlistStreamWriter::PlistStreamWriter(const ChunkSink& sink, int refWidth)
    : sink_(&sink), refWidth_(refWidth) {
    smallIntegers_.fill(notWritten);
    out_.reserve(chunkSize + chunkSize / 4);
    out_ = binaryMagic;
}

PlistStreamWriter::PlistStreamWriter(int refWidth) : sink_(nullptr), refWidth_(refWidth) {
    smallIntegers_.fill(notWritten);
    // Pages of the reserve that a small fragment never reaches are never touched.
    out_.reserve(chunkSize);
}

std::optional<PlistFragment> PlistStreamWriter::takeFragment() {
    if (failed_) return std::nullopt;
    return PlistFragment{std::move(out_), std::move(offsets_), std::move(references_), refWidth_};
}

PlistStreamWriter::Ref PlistStreamWriter::append(PlistFragment fragment) {
    const Ref first = offsets_.size();
    if (fragment.refWidth != refWidth_) failed_ = true;
    if (failed_) return first;
    // References become indexes of the whole list: the fragment's own, shifted by its first.
    char* const bytes = fragment.bytes.data();
    // With 100 objects already here, reference 3 becomes 103. A sum too large for the width also
    // means too many objects for finish.
    for (const std::uint32_t at : fragment.references)
        storeBigEndian(bytes + at, loadBigEndian(bytes + at, refWidth_) + first, refWidth_);
    // Earlier objects must leave first, so that the fragment starts exactly at the flushed count
    // and goes to the sink uncopied.
    flush();
    const std::uint64_t start = flushed_;
    if (start + fragment.bytes.size() > UINT32_MAX) failed_ = true;
    for (const std::uint32_t offset : fragment.offsets)
        offsets_.push_back(static_cast<std::uint32_t>(start + offset));
    if (!failed_ && !(*sink_)(fragment.bytes)) failed_ = true;
    flushed_ += fragment.bytes.size();
    return first;
}

// Call it directly before the object's own bytes, after its children are written. An offset past
// 32 bits is still pushed, which keeps indexes in step, but the list has failed.
PlistStreamWriter::Ref PlistStreamWriter::beginObject() {
    flushIfFull();
    const std::uint64_t offset = flushed_ + out_.size();
    if (offset > UINT32_MAX) failed_ = true;
    offsets_.push_back(static_cast<std::uint32_t>(offset));
    return offsets_.size() - 1;
}

void PlistStreamWriter::flushIfFull() {
    if (sink_ && out_.size() >= chunkSize) flush();
}

void PlistStreamWriter::flush() {
    if (!failed_ && !(*sink_)(out_)) failed_ = true;
    flushed_ += out_.size();
    out_.clear();
}

void PlistStreamWriter::appendBigEndian(std::uint64_t value, int width) {
    char bytes[8];
    storeBigEndian(bytes, value, width);
    out_.append(bytes, static_cast<std::size_t>(width));
}

template <class Integer>
void PlistStreamWriter::appendBigEndian(const Integer* values, std::size_t count, int width) {
    const std::size_t at = out_.size();
    out_.resize(at + count * static_cast<std::size_t>(width));
    char* to = out_.data() + at;
    for (std::size_t i = 0; i < count; ++i, to += width) storeBigEndian(to, values[i], width);
}

// Runs after the marker, when the buffer's size is where the first reference will land: at size 50
// and width 2, the third is noted at 54.
void PlistStreamWriter::appendReferences(const Ref* refs, std::size_t count) {
    if (!sink_) {
        for (std::size_t i = 0; i < count; ++i)
            references_.push_back(static_cast<std::uint32_t>(out_.size() + i * refWidth_));
    }
    appendBigEndian(refs, count, refWidth_);
}

// Readers take 1-, 2- and 4-byte integers as unsigned and 8-byte ones as signed.
void PlistStreamWriter::appendInteger(std::int64_t value) {
    // 200 becomes 10 C8 and 70000 becomes 12 00 01 11 70, while -1 takes 13 and eight FF bytes.
    const int width = value < 0 ? 8 : byteWidth(static_cast<std::uint64_t>(value));
    out_ += static_cast<char>(0x10 | log2Width(width));
    appendBigEndian(static_cast<std::uint64_t>(value), width);
}

// Counts up to 14 fit in the marker; 15 there means that an integer follows. An array of 3 starts
// with A3, one of 20 with AF 10 14.
void PlistStreamWriter::appendMarker(unsigned char kind, std::uint64_t count) {
    if (count < 15) {
        out_ += static_cast<char>(kind | count);
    } else {
        out_ += static_cast<char>(kind | 0x0F);
        appendInteger(static_cast<std::int64_t>(count));
    }
}

void PlistStreamWriter::appendDouble(unsigned char marker, double value) {
    out_ += static_cast<char>(marker);
    appendBigEndian(std::bit_cast<std::uint64_t>(value), 8);
}

PlistStreamWriter::Ref PlistStreamWriter::boolean(bool value) {
    const Ref index = beginObject();
    out_ += static_cast<char>(value ? 0x09 : 0x08);
    return index;
}

PlistStreamWriter::Ref PlistStreamWriter::integer(std::int64_t value) {
    const bool small = value >= 0 && value < std::int64_t(smallIntegers);
    if (small && smallIntegers_[value] != notWritten) return smallIntegers_[value];
    const Ref index = beginObject();
    appendInteger(value);
    if (small) smallIntegers_[value] = index;
    return index;
}

PlistStreamWriter::Ref PlistStreamWriter::real(double value) {
    const Ref index = beginObject();
    appendDouble(0x23, value);
    return index;
}

PlistStreamWriter::Ref PlistStreamWriter::date(Date value) {
    const Ref index = beginObject();
    appendDouble(0x33, writtenDateSeconds(value));
    return index;
}

PlistStreamWriter::Ref PlistStreamWriter::text(std::string_view value) {
    const bool plainAscii = isPlainAscii(value);
    // The cleaned copy is a temporary, so it must bypass the cache, which keeps only a view. It is
    // written as UTF-16 whatever it holds.
    if (!plainAscii && !isCleanText(value)) return writeCleanText(cleanText(value), false);
    if (value.size() > maximumSharedText) return writeCleanText(value, plainAscii);
    // Keys and short values (models, days, names) repeat in every record, so they go through a
    // small direct-mapped cache: a hit is written once, a miss only costs a duplicate.
    SharedText& slot = sharedTexts_[std::hash<std::string_view>()(value) % sharedTexts_.size()];
    // An unused slot holds an empty view, so without the index test an empty text would match it.
    if (slot.index != notWritten && slot.text == value) return slot.index;
    slot = {value, writeCleanText(value, plainAscii)};
    return slot.index;
}

PlistStreamWriter::Ref PlistStreamWriter::key(std::string_view name) {
    // The length is compared too, since a prefix of a name starts at the same address. On a miss,
    // text may still find an equal one already written.
    SharedText& slot = keys_[(reinterpret_cast<std::uintptr_t>(name.data()) >> 3) % keys_.size()];
    if (slot.index != notWritten && slot.text.data() == name.data() &&
        slot.text.size() == name.size())
        return slot.index;
    slot = {name, text(name)};
    return slot.index;
}

// The text must be well-formed UTF-8: the decoding loop follows the lead bytes without checking
// the rest.
PlistStreamWriter::Ref PlistStreamWriter::writeCleanText(std::string_view text, bool plainAscii) {
    const Ref index = beginObject();
    if (plainAscii) {
        appendMarker(0x50, text.size());
        out_.append(text);
        return index;
    }
    utf16_.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask drops the length bits of the lead byte: C3 A9 gives 3, then 3 << 6 | 0x29,
        // which is 0xE9.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) c = (c << 6) | (text[i + k] & 0x3F);
        i += length;
        if (c >= 0x10000) {
            // Beyond 16 bits a character takes a surrogate pair: 0x1F600 leaves 0xF600, giving
            // D83D and DE00.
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

// Inner containers must be finished first, so that what lies above the mark belongs to this one.
// Cutting back to the mark leaves the enclosing container's references.
PlistStreamWriter::Ref PlistStreamWriter::array(std::size_t mark) {
    const Ref index = beginObject();
    appendMarker(0xA0, pending_.size() - mark);
    appendReferences(pending_.data() + mark, pending_.size() - mark);
    pending_.resize(mark);
    return index;
}

PlistStreamWriter::Ref PlistStreamWriter::dictionary(std::size_t mark) {
    const std::size_t count = (pending_.size() - mark) / 2;
    ordered_.clear();
    // The format wants the keys together and then the values: k1 v1 k2 v2 becomes k1 k2 v1 v2.
    for (std::size_t i = mark; i < pending_.size(); i += 2) ordered_.push_back(pending_[i]);
    for (std::size_t i = mark + 1; i < pending_.size(); i += 2) ordered_.push_back(pending_[i]);
    const Ref index = beginObject();
    appendMarker(0xD0, count);
    appendReferences(ordered_.data(), ordered_.size());
    pending_.resize(mark);
    return index;
}

bool PlistStreamWriter::finish(Ref top) {
    // One byte numbers 256 objects, 0 to 255. Width 8 skips the test, as a shift by 64 bits is
    // undefined.
    if (refWidth_ < 8 && offsets_.size() > (std::uint64_t{1} << (8 * refWidth_))) return false;
    const std::uint64_t tableOffset = flushed_ + out_.size();
    // The table lies behind the objects, so a width that holds its offset holds theirs.
    const int offsetWidth = byteWidth(tableOffset);
    for (std::size_t i = 0; i < offsets_.size(); i += offsetsPerChunk) {
        appendBigEndian(offsets_.data() + i, std::min(offsetsPerChunk, offsets_.size() - i),
                        offsetWidth);
        flushIfFull();
    }
    // The trailer is 32 bytes, which readers find from the end: six zeros, two widths, then count,
    // root and table offset of 8 bytes each.
    out_.append(6, '\0');
    out_ += static_cast<char>(offsetWidth);
    out_ += static_cast<char>(refWidth_);
    appendBigEndian(offsets_.size(), 8);
    appendBigEndian(top, 8);
    appendBigEndian(tableOffset, 8);
    flush();
    return !failed_;
}

}  // namespace corvane::PlistCodec
