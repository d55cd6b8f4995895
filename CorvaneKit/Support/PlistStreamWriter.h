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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CorvaneKit/Support/Date.h"

namespace corvane::PlistCodec {

// Takes the next bytes of the list; false when they could not be stored.
using ChunkSink = std::function<bool(std::string_view)>;

// Objects written apart from the list, on another thread, to be placed into it whole: their
// references count from the fragment's first object and their offsets from its first byte.
struct PlistFragment {
    std::string bytes;
    std::vector<std::uint32_t> offsets;
    // Where among `bytes` each reference to an object of the fragment was written.
    std::vector<std::uint32_t> references;
    int refWidth = 0;
};

class PlistStreamWriter {
public:
    using Ref = std::uint64_t;

    // `refWidth` bytes per object reference (1, 2, 4 or 8): the list may hold at most as many
    // objects as that width counts, and at most 4 GB; writing more makes `finish` fail.
    PlistStreamWriter(const ChunkSink& sink, int refWidth);
    // A writer of one fragment, kept in memory until `takeFragment`.
    explicit PlistStreamWriter(int refWidth);

    // A fragment's writer's objects, once they are all written; nothing when they outgrew what
    // 4-byte offsets reach.
    std::optional<PlistFragment> takeFragment();
    // Places a fragment's objects after the ones written so far: the fragment's object `i` is
    // then the reference returned plus `i`.
    Ref append(PlistFragment fragment);

    Ref boolean(bool value);
    Ref integer(std::int64_t value);
    Ref real(double value);
    Ref date(Date value);
    // The text must stay alive until `finish`: short ones are remembered to be written once.
    Ref text(std::string_view value);
    // A text of the program's own, such as a dictionary key, that stays where it is in memory:
    // known again by its address, without hashing or comparing it.
    Ref key(std::string_view name);

    // A container takes the references pushed since its mark: an array its elements, a
    // dictionary its keys and values pushed in turns (key, value, key, value, ...).
    std::size_t mark() const { return pending_.size(); }
    void push(Ref ref) { pending_.push_back(ref); }
    Ref array(std::size_t mark);
    Ref dictionary(std::size_t mark);

    // Writes the offset table and trailer with `top` as the root; not for a fragment. False when
    // the sink refused a chunk or there were more objects than the reference width counts; the sink
    // is given no bytes after a refusal.
    bool finish(Ref top);

private:
    Ref beginObject();
    void flushIfFull();
    void flush();
    void appendBigEndian(std::uint64_t value, int width);
    template <class Integer>
    void appendBigEndian(const Integer* values, std::size_t count, int width);
    void appendReferences(const Ref* refs, std::size_t count);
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

    // Absent while writing a fragment.
    const ChunkSink* sink_;
    const int refWidth_;
    std::string out_;
    std::uint64_t flushed_ = 0;
    bool failed_ = false;
    // Four bytes each: an index holds millions of objects.
    std::vector<std::uint32_t> offsets_;
    // A fragment's: where its references were written.
    std::vector<std::uint32_t> references_;
    // References waiting for their container, innermost last.
    std::vector<Ref> pending_;
    std::vector<Ref> ordered_;
    std::vector<SharedText> sharedTexts_ = std::vector<SharedText>(4096);
    std::array<SharedText, 256> keys_{};
    std::array<Ref, smallIntegers> smallIntegers_;
    std::u16string utf16_;
};

}  // namespace corvane::PlistCodec
