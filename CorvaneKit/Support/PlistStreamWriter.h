#pragma once
// The binary property-list format ("bplist00") written in one pass as the values come, children
// before their container: each object's bytes leave in chunks of one reused buffer, its offset is
// remembered, and the offset table and trailer follow the last object. No tree of the values is
// ever built.
//
// Texts are cleaned and dates clamped as PlistScalars.h says; equal short texts and small
// integers are written once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "CorvaneKit/Support/Date.h"

namespace corvane::PlistCodec {

// Takes the next bytes of the list; false when they could not be stored.
using ChunkSink = std::function<bool(std::string_view)>;

class PlistStreamWriter {
public:
    using Ref = std::uint64_t;

    // `refWidth` bytes per object reference (1, 2, 4 or 8): the list may hold at most as many
    // objects as that width counts, and at most 4 GB; writing more makes `finish` fail.
    PlistStreamWriter(const ChunkSink& sink, int refWidth);

    Ref boolean(bool value);
    Ref integer(std::int64_t value);
    Ref real(double value);
    Ref date(Date value);
    // The text must stay alive until `finish`: short ones are remembered to be written once.
    Ref text(std::string_view value);

    // A container takes the references pushed since its mark: an array its elements, a
    // dictionary its keys and values pushed in turns (key, value, key, value, ...).
    std::size_t mark() const { return pending_.size(); }
    void push(Ref ref) { pending_.push_back(ref); }
    Ref array(std::size_t mark);
    Ref dictionary(std::size_t mark);

    // Writes the offset table and trailer with `top` as the root. False when the sink refused a
    // chunk or there were more objects than the reference width counts; the sink is given no
    // bytes after a refusal.
    bool finish(Ref top);

private:
    Ref beginObject();
    void flushIfFull();
    void flush();
    void appendBigEndian(std::uint64_t value, int width);
    template <class Integer>
    void appendBigEndian(const Integer* values, std::size_t count, int width);
    void appendInteger(std::int64_t value);
    void appendMarker(unsigned char kind, std::uint64_t count);
    void appendDouble(unsigned char marker, double value);
    Ref writeCleanText(std::string_view text, bool plainAscii);

    static constexpr std::size_t maximumSharedText = 64;
    static constexpr std::size_t smallIntegers = 256;
    static constexpr Ref notWritten = ~Ref{0};
    struct SharedText {
        std::string_view text;
        Ref index = notWritten;
    };

    const ChunkSink& sink_;
    const int refWidth_;
    std::string out_;
    std::uint64_t flushed_ = 0;
    bool failed_ = false;
    // Four bytes each: an index holds millions of objects.
    std::vector<std::uint32_t> offsets_;
    // References waiting for their container, innermost last.
    std::vector<Ref> pending_;
    std::vector<Ref> ordered_;
    std::vector<SharedText> sharedTexts_ = std::vector<SharedText>(4096);
    std::array<Ref, smallIntegers> smallIntegers_;
    std::u16string utf16_;
};

}  // namespace corvane::PlistCodec
