#pragma once
// Our keyed value trees as property lists: written in the binary format, read in any format
// (the binary one by our own reader, the others through libplist). Every node's kind is checked
// before it is read; texts are made well-formed without NUL bytes, integers keep their sign and
// dates are clamped to what a property-list date holds here.

#include <optional>
#include <string>
#include <string_view>

#include "CorvaneKit/Support/Date.h"
#include "CorvaneKit/Support/PropertyValue.h"

namespace corvane::PlistCodec {

// The dates a property-list date can hold here: seconds since 2001-01-01 as a signed 32-bit
// count, with even microseconds.
inline constexpr Date earliestDate{978'307'200.0 - 2'147'483'648.0};
inline constexpr Date latestDate{978'307'200.0 + 2'147'483'647.0};

// How every binary property list begins.
inline constexpr std::string_view binaryMagic = "bplist00";

// The value as a binary property list.
std::string encodeBinary(const PropertyValue& value);

// A property list in any format. Nothing when the bytes are no property list or hold a kind of
// value we do not keep (data, identifiers, null) at the root or in an array; such a value in a
// dictionary is left out, so its key reads as missing.
std::optional<PropertyValue> decode(std::string_view bytes);

}  // namespace corvane::PlistCodec
