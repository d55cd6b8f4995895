/*
 * Chooses the reader by the first eight bytes alone: a damaged list that begins with the binary
 * magic is not tried again with libplist.
 */
#include "CorvaneKit/Support/PlistCodec.h"

#include "CorvaneKit/Support/BinaryPlistReader.h"
#include "CorvaneKit/Support/BinaryPlistWriter.h"
#include "CorvaneKit/Support/LibplistReader.h"

namespace corvane::PlistCodec {

std::string encodeBinary(const PropertyValue& value) { return writeBinary(value); }

std::optional<PropertyValue> decode(std::string_view bytes) {
    if (bytes.starts_with(binaryMagic)) return readBinary(bytes);
    return readWithLibplist(bytes);
}

}  // namespace corvane::PlistCodec
