#pragma once
// Our keyed value trees in the binary property-list format ("bplist00").

#include <functional>
#include <string>
#include <string_view>

#include "CorvaneKit/Support/PropertyValue.h"

namespace corvane::PlistCodec {

// Texts are cleaned and dates clamped as PlistScalars.h says; equal short texts and small
// integers are written once.
std::string writeBinary(const PropertyValue& value);

// Takes the next bytes of the list; false when they could not be stored.
using ChunkSink = std::function<bool(std::string_view)>;

// The same bytes handed to `sink` in order, a chunk of about a megabyte at a time. False when
// the sink refused one; it is given no further bytes then.
bool writeBinary(const PropertyValue& value, const ChunkSink& sink);

}  // namespace corvane::PlistCodec
