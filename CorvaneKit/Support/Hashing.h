#pragma once
// Combines the hashes of a value's fields in order, for std::hash specialisations of value types.

#include <cstddef>
#include <functional>
#include <optional>
#include <ranges>
#include <string>
#include <type_traits>

namespace corvane {

inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Ranges hash their size and then their elements in iteration order, so a sorted map hashes
// alike whatever order its entries were inserted in; optionals hash their presence first.
template <class T>
void hashAppend(std::size_t& seed, const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        hashCombine(seed, std::hash<std::string>()(value));
    } else if constexpr (requires { typename T::mapped_type; }) {
        hashCombine(seed, value.size());
        for (const auto& [key, mapped] : value) {
            hashAppend(seed, key);
            hashAppend(seed, mapped);
        }
    } else if constexpr (std::ranges::range<T>) {
        hashCombine(seed, std::ranges::size(value));
        for (const auto& element : value) hashAppend(seed, element);
    } else if constexpr (requires {
                             value.has_value();
                             *value;
                         }) {
        hashCombine(seed, value.has_value());
        if (value) hashAppend(seed, *value);
    } else {
        hashCombine(seed, std::hash<T>()(value));
    }
}

template <class... Ts>
std::size_t hashValues(const Ts&... values) {
    std::size_t seed = 0;
    (hashAppend(seed, values), ...);
    return seed;
}

}  // namespace corvane
