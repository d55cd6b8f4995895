#pragma once
// The persisted keys of a value type, listed once and read by every encoder and decoder of it
// (the keyed value tree and the index file's own writer and reader).
//
// A type opts in with a specialisation of PersistedFields holding `fields`, a tuple of Field in
// key order; `blank()` when it has no default constructor; `normalize(T&)` for invariants a
// decoded value must keep. Fields of optional type are written only when present and may be
// missing on decoding; every other key is required. Unsigned integers are stored as the signed
// integer with the same bits.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace corvane {

template <class Owner, class T>
struct Field {
    std::string_view key;
    T Owner::*member;
};

// Spelled out for compilers without deduction for aggregates (clang before 17).
template <class Owner, class T>
Field(const char*, T Owner::*) -> Field<Owner, T>;

template <class T>
struct PersistedFields;

template <class T>
concept HasPersistedFields = requires {
    PersistedFields<T>::fields;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <HasPersistedFields T>
constexpr std::size_t persistedFieldCount = std::tuple_size_v<decltype(PersistedFields<T>::fields)>;

template <HasPersistedFields T>
T blankPersisted() {
    if constexpr (requires { PersistedFields<T>::blank(); }) {
        return PersistedFields<T>::blank();
    } else {
        return T{};
    }
}

// A value to decode into.
template <class T>
T blankValue() {
    if constexpr (HasPersistedFields<T>) {
        return blankPersisted<T>();
    } else {
        return T{};
    }
}

template <HasPersistedFields T>
void normalizePersisted(T& value) {
    if constexpr (requires { PersistedFields<T>::normalize(value); }) {
        PersistedFields<T>::normalize(value);
    }
}

// Calls `visit(field)` for every field, in key order.
template <HasPersistedFields T, class Visit>
void forEachPersistedField(Visit&& visit) {
    std::apply([&](const auto&... field) { (visit(field), ...); }, PersistedFields<T>::fields);
}

// Calls `visit(field)` for the field named `key`; false when there is none.
template <HasPersistedFields T, class Visit>
bool visitPersistedField(std::string_view key, Visit&& visit) {
    bool found = false;
    forEachPersistedField<T>([&](const auto& field) {
        if (!found && field.key == key) {
            found = true;
            visit(field);
        }
    });
    return found;
}

template <HasPersistedFields T>
constexpr bool persistedKeysAreSorted() {
    return std::apply(
        [](const auto&... field) {
            const std::string_view keys[] = {field.key...};
            return std::is_sorted(std::begin(keys), std::end(keys)) &&
                   std::adjacent_find(std::begin(keys), std::end(keys)) == std::end(keys);
        },
        PersistedFields<T>::fields);
}

}  // namespace corvane
