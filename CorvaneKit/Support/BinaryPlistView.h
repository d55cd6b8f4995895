#pragma once
// The objects of a binary property list ("bplist00") read in place. The bytes are outside input:
// the trailer is checked before anything else, every offset, count and reference against the
// file, and each object read is charged to a budget of one object per byte of the file, so shared
// objects cannot expand what a reader builds. Any flaw throws MalformedPlist.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "CorvaneKit/Support/Date.h"

namespace corvane::PlistCodec {

struct MalformedPlist : std::runtime_error {
    MalformedPlist() : std::runtime_error("malformed property list") {}
};

class BinaryPlistView {
public:
    using Ref = std::uint64_t;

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

    struct Object {
        Ref index;
        unsigned kind;
        unsigned info;
        // Just after the marker.
        std::uint64_t at;
    };

    // The references of a container.
    struct Refs {
        const unsigned char* bytes;
        std::uint64_t count;
        unsigned width;
        Ref operator[](std::uint64_t i) const;
    };

    explicit BinaryPlistView(std::string_view bytes);

    Ref root() const { return rootIndex_; }

    // Charged to the budget.
    Object object(Ref index);

    // False for the kinds we do not keep (data, identifiers, null), after checking their bounds.
    bool isKept(const Object& object) const;
    bool isText(const Object& object) const {
        return object.kind == asciiText || object.kind == utf16Text;
    }
    bool isBoolean(const Object& object) const {
        return object.kind == simple && (object.info == 0x08 || object.info == 0x09);
    }
    bool isArray(const Object& object) const { return object.kind == array || object.kind == set; }

    bool boolean(const Object& object) const { return object.info == 0x09; }
    // Integers keep their sign; of a 16-byte integer the low half, as other readers take it.
    std::int64_t integerValue(const Object& object) const;
    // Reals of 4 or 8 bytes.
    double realValue(const Object& object) const;
    Date dateValue(const Object& object) const;
    // Cleaned as PlistScalars.h says.
    std::string text(const Object& object) const;
    // The bytes of an ASCII text as they are stored, uncleaned: enough to tell whether it is one
    // of our own ASCII names. Empty for other kinds.
    std::string_view storedAscii(const Object& object) const;
    // The elements of an array or set.
    Refs elements(const Object& object) const;
    // The keys of a dictionary; its values follow them, `count` references further.
    Refs entries(const Object& object) const;

    // Each reader of a part of the list may use what is left; what they used together is
    // charged afterwards.
    std::uint64_t budget() const { return budget_; }
    void charge(std::uint64_t used);

private:
    const unsigned char* span(std::uint64_t at, std::uint64_t length) const;
    std::uint64_t readCount(unsigned info, std::uint64_t& at) const;
    Refs refs(std::uint64_t at, std::uint64_t count) const;

    const unsigned char* data_;
    std::uint64_t size_;
    unsigned offsetWidth_ = 0;
    unsigned refWidth_ = 0;
    std::uint64_t objectCount_ = 0;
    Ref rootIndex_ = 0;
    std::uint64_t tableOffset_ = 0;
    std::uint64_t budget_ = 0;
};

}  // namespace corvane::PlistCodec
