#pragma once
// Binary property lists ("bplist00") read straight into our keyed value trees in one pass.
// The bytes are outside input: every offset, count and reference is checked against the file,
// reference cycles and deep nesting are refused, and shared objects may not expand the tree
// beyond one value per byte of the file.

#include <optional>
#include <string_view>

#include "CorvaneKit/Support/PropertyValue.h"

namespace corvane::PlistCodec {

// Nothing for malformed bytes, and for a kind of value we do not keep (data, identifiers, null)
// at the root or in an array; such a value in a dictionary is left out. Texts are cleaned and
// dates clamped as PlistScalars.h says; of equal keys in one dictionary the first wins.
std::optional<PropertyValue> readBinary(std::string_view bytes);

}  // namespace corvane::PlistCodec
