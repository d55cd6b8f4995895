/*
 * Reads typed values out of a property tree. The accessors answer a type they do not accept with
 * nothing, while the keyed decoder throws on a wrong type or an absent required key.
 */
#include "CorvaneKit/Support/PropertyValue.h"

#include <cmath>

namespace corvane {

std::optional<bool> PropertyValue::asBool() const {
    if (auto b = std::get_if<bool>(&storage_)) return *b;
    return std::nullopt;
}

std::optional<std::int64_t> PropertyValue::asInt() const {
    if (auto i = std::get_if<std::int64_t>(&storage_)) return *i;
    if (auto d = std::get_if<double>(&storage_)) {
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (std::isfinite(*d) && *d == std::trunc(*d) && *d >= -9223372036854775808.0 &&
            *d < 9223372036854775808.0) {
            // The range test above is needed because an out-of-range cast is undefined. 3.0 gives
            // 3; 3.5 gives nothing.
            return static_cast<std::int64_t>(*d);
        }
    }
    return std::nullopt;
}

std::optional<double> PropertyValue::asDouble() const {
    if (auto d = std::get_if<double>(&storage_)) return *d;
    // Beyond 2^53 this may round to a neighbouring integer.
    if (auto i = std::get_if<std::int64_t>(&storage_)) return static_cast<double>(*i);
    return std::nullopt;
}

std::optional<Date> PropertyValue::asDate() const {
    if (auto d = std::get_if<Date>(&storage_)) return *d;
    return std::nullopt;
}

// Keeps a pointer into the given value, which must outlive the decoder.
KeyedDecoder::KeyedDecoder(const PropertyValue& value) : dictionary_(value.asDictionary()) {
    if (!dictionary_) throw PropertyDecodeError("expected a keyed container");
}

const PropertyValue& KeyedDecoder::value(std::string_view key) const {
    auto it = dictionary_->find(key);
    if (it == dictionary_->end()) {
        throw PropertyDecodeError("missing key \"" + std::string(key) + "\"");
    }
    return it->second;
}

void KeyedDecoder::typeMismatch(std::string_view key) {
    throw PropertyDecodeError("wrong type for key \"" + std::string(key) + "\"");
}

}  // namespace corvane
