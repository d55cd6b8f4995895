#include "CorvaneKit/Logs/FileCursor.h"

#include <bit>

namespace corvane {

namespace {

PropertyValue storedBits(std::uint64_t v) { return PropertyValue(std::bit_cast<std::int64_t>(v)); }

std::uint64_t readBits(const KeyedDecoder& decoder, std::string_view key) {
    return std::bit_cast<std::uint64_t>(decoder.required<std::int64_t>(key));
}

}  // namespace

PropertyValue FileCursor::propertyValue() const {
    // Emplaced in key order, which appends without copying.
    PropertyValue::Dictionary d;
    d.reserve(4);
    if (fingerprint) d.emplace("fingerprint", storedBits(*fingerprint));
    d.emplace("inode", storedBits(inode));
    d.emplace("offset", storedBits(offset));
    d.emplace("size", storedBits(size));
    return d;
}

FileCursor FileCursor::fromPropertyValue(const PropertyValue& value) {
    KeyedDecoder decoder(value);
    FileCursor cursor{readBits(decoder, "inode"), readBits(decoder, "offset"),
                      readBits(decoder, "size")};
    if (const auto bits = decoder.optional<std::int64_t>("fingerprint"))
        cursor.fingerprint = std::bit_cast<std::uint64_t>(*bits);
    return cursor;
}

}  // namespace corvane
