/*
 * Converts cursors to and from their stored form, using the field list in
 * PersistedFields<FileCursor>.
 */
#include "CorvaneKit/Logs/FileCursor.h"

namespace corvane {

PropertyValue FileCursor::propertyValue() const { return encodePersisted(*this); }

FileCursor FileCursor::fromPropertyValue(const PropertyValue& value) {
    return KeyedDecoder::decodePersisted<FileCursor>(value);
}

}  // namespace corvane
