#pragma once
// A keyed value tree: the neutral persisted form of our values (the index stores it as a binary
// property list). Decoding helpers throw PropertyDecodeError, which the decoder of the enclosing
// value turns into its own failure.
//
// A persisted value type offers `PropertyValue encode() const` and
// `static T decode(const PropertyValue&)`; lists and text-keyed maps of such types, of enums and
// of plain values then encode and decode element by element.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "CorvaneKit/Support/Date.h"
#include "CorvaneKit/Support/FlatStringMap.h"
#include "CorvaneKit/Support/PersistedFields.h"
#include "CorvaneKit/Support/RawValue.h"

namespace corvane {

class PropertyValue {
public:
    using Array = std::vector<PropertyValue>;
    using Dictionary = FlatStringMap<PropertyValue>;
    using Storage = std::variant<bool, std::int64_t, double, std::string, Date, Array, Dictionary>;

    PropertyValue() : storage_(Dictionary{}) {}
    PropertyValue(bool v) : storage_(v) {}
    PropertyValue(std::int64_t v) : storage_(v) {}
    PropertyValue(int v) : storage_(std::int64_t{v}) {}
    PropertyValue(double v) : storage_(v) {}
    PropertyValue(std::string v) : storage_(std::move(v)) {}
    PropertyValue(const char* v) : storage_(std::string(v)) {}
    PropertyValue(Date v) : storage_(v) {}
    PropertyValue(Array v) : storage_(std::move(v)) {}
    PropertyValue(Dictionary v) : storage_(std::move(v)) {}

    const Storage& storage() const { return storage_; }

    std::optional<bool> asBool() const;
    // Integers, and reals that hold an integer exactly.
    std::optional<std::int64_t> asInt() const;
    // Reals and integers.
    std::optional<double> asDouble() const;
    const std::string* asString() const { return std::get_if<std::string>(&storage_); }
    std::optional<Date> asDate() const;
    const Array* asArray() const { return std::get_if<Array>(&storage_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&storage_); }
    // For taking a tree apart, as a loader does to free each part where it was decoded.
    Array* asArray() { return std::get_if<Array>(&storage_); }
    Dictionary* asDictionary() { return std::get_if<Dictionary>(&storage_); }

    bool operator==(const PropertyValue&) const = default;

private:
    Storage storage_;
};

struct PropertyDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace detail {
template <class T>
struct IsPropertyList : std::false_type {};
template <class T>
struct IsPropertyList<std::vector<T>> : std::true_type {};
template <class T>
struct IsPropertyList<std::deque<T>> : std::true_type {};

template <class T>
struct IsPropertyMap : std::false_type {};
template <class T, class Compare>
struct IsPropertyMap<std::map<std::string, T, Compare>> : std::true_type {};
}  // namespace detail

template <HasPersistedFields T>
PropertyValue encodePersisted(const T& value);

template <class T>
PropertyValue encodeProperty(const T& value) {
    if constexpr (std::is_same_v<T, std::uint64_t>) {
        return PropertyValue(static_cast<std::int64_t>(value));
    } else if constexpr (std::is_constructible_v<PropertyValue, const T&> && !std::is_enum_v<T>) {
        return PropertyValue(value);
    } else if constexpr (std::is_enum_v<T>) {
        return PropertyValue(std::string(rawValue(value)));
    } else if constexpr (requires { value.encode(); }) {
        return value.encode();
    } else if constexpr (HasPersistedFields<T>) {
        return encodePersisted(value);
    } else if constexpr (detail::IsPropertyList<T>::value) {
        PropertyValue::Array array;
        array.reserve(value.size());
        for (const auto& element : value) array.push_back(encodeProperty(element));
        return array;
    } else if constexpr (detail::IsPropertyMap<T>::value) {
        PropertyValue::Dictionary dictionary;
        dictionary.reserve(value.size());
        for (const auto& [key, element] : value) dictionary.emplace(key, encodeProperty(element));
        return dictionary;
    } else {
        static_assert(sizeof(T) == 0, "no encoding for this type");
    }
}

// The keyed container of a type with persisted fields.
template <HasPersistedFields T>
PropertyValue encodePersisted(const T& value) {
    PropertyValue::Dictionary d;
    d.reserve(persistedFieldCount<T>);
    // In key order, which appends.
    forEachPersistedField<T>([&](const auto& field) {
        const auto& member = value.*field.member;
        if constexpr (IsOptional<std::decay_t<decltype(member)>>::value) {
            if (member) d.emplace(std::string(field.key), encodeProperty(*member));
        } else {
            d.emplace(std::string(field.key), encodeProperty(member));
        }
    });
    return d;
}

// Reads the members of one keyed container. `required` throws when the key is missing or holds
// a value of the wrong type; `optional` gives nothing for a missing key and throws on a wrong type.
class KeyedDecoder {
public:
    // Throws when `value` is not a keyed container.
    explicit KeyedDecoder(const PropertyValue& value);

    bool contains(std::string_view key) const { return dictionary_->contains(key); }
    const PropertyValue& value(std::string_view key) const;

    // Throws when a required key is missing or any value has the wrong type.
    template <HasPersistedFields T>
    static T decodePersisted(const PropertyValue& value);

    template <class T>
    T required(std::string_view key) const {
        return decodeAs<T>(value(key), key);
    }

    template <class T>
    std::optional<T> optional(std::string_view key) const {
        auto it = dictionary_->find(key);
        if (it == dictionary_->end()) return std::nullopt;
        return decodeAs<T>(it->second, key);
    }

private:
    template <class T>
    static T decodeAs(const PropertyValue& v, std::string_view key);

    [[noreturn]] static void typeMismatch(std::string_view key);

    const PropertyValue::Dictionary* dictionary_;
};

template <class T>
T KeyedDecoder::decodeAs(const PropertyValue& v, std::string_view key) {
    if constexpr (std::is_same_v<T, bool>) {
        if (auto b = v.asBool()) return *b;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        if (auto i = v.asInt()) return *i;
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        if (auto i = v.asInt()) return static_cast<std::uint64_t>(*i);
    } else if constexpr (std::is_same_v<T, double>) {
        if (auto d = v.asDouble()) return *d;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (auto s = v.asString()) return *s;
    } else if constexpr (std::is_same_v<T, Date>) {
        if (auto d = v.asDate()) return *d;
    } else if constexpr (std::is_same_v<T, PropertyValue::Array>) {
        if (auto a = v.asArray()) return *a;
    } else if constexpr (std::is_same_v<T, PropertyValue::Dictionary>) {
        if (auto d = v.asDictionary()) return *d;
    } else if constexpr (std::is_enum_v<T>) {
        if (auto s = v.asString()) {
            if (auto e = fromRawValue<T>(*s)) return *e;
        }
    } else if constexpr (requires { T::decode(v); }) {
        return T::decode(v);
    } else if constexpr (HasPersistedFields<T>) {
        return decodePersisted<T>(v);
    } else if constexpr (detail::IsPropertyList<T>::value) {
        if (auto array = v.asArray()) {
            T result;
            if constexpr (requires { result.reserve(array->size()); })
                result.reserve(array->size());
            for (const auto& element : *array) {
                result.push_back(decodeAs<typename T::value_type>(element, key));
            }
            return result;
        }
    } else if constexpr (detail::IsPropertyMap<T>::value) {
        if (auto dictionary = v.asDictionary()) {
            T result;
            for (const auto& [name, element] : *dictionary) {
                result.emplace_hint(result.end(), name,
                                    decodeAs<typename T::mapped_type>(element, key));
            }
            return result;
        }
    } else {
        static_assert(sizeof(T) == 0, "no decoding for this type");
    }
    typeMismatch(key);
}

template <HasPersistedFields T>
T KeyedDecoder::decodePersisted(const PropertyValue& value) {
    const KeyedDecoder d(value);
    T decoded = blankPersisted<T>();
    forEachPersistedField<T>([&](const auto& field) {
        auto& member = decoded.*field.member;
        using Member = std::decay_t<decltype(member)>;
        if constexpr (IsOptional<Member>::value) {
            member = d.optional<typename Member::value_type>(field.key);
        } else {
            member = d.required<Member>(field.key);
        }
    });
    normalizePersisted(decoded);
    return decoded;
}

}  // namespace corvane
