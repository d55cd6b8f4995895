#pragma once
// Property lists of any format libplist reads, as our keyed value trees. Every node's kind is
// checked before it is read; texts are cleaned and dates clamped as PlistScalars.h says, and
// integers keep their sign.

#include <optional>
#include <string_view>

#include "CorvaneKit/Support/PropertyValue.h"

namespace corvane::PlistCodec {

// Nothing when the bytes are no property list or hold a kind of value we do not keep (data,
// identifiers, null) at the root or in an array; such a value in a dictionary is left out.
std::optional<PropertyValue> readWithLibplist(std::string_view bytes);

}  // namespace corvane::PlistCodec
