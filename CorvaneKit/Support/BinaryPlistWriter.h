#pragma once
// Our keyed value trees in the binary property-list format ("bplist00").

#include <string>

#include "CorvaneKit/Support/PlistStreamWriter.h"
#include "CorvaneKit/Support/PropertyValue.h"

namespace corvane::PlistCodec {

// Texts are cleaned and dates clamped as PlistScalars.h says; equal short texts and small
// integers are written once.
std::string writeBinary(const PropertyValue& value);

}  // namespace corvane::PlistCodec
