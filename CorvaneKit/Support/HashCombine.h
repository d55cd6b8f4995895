#pragma once
// Folds one more hash value into a running seed, for std::hash of value types with several fields.

#include <cstddef>

namespace corvane {

inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

}  // namespace corvane
