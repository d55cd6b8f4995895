#pragma once
// Enumerations persist and identify themselves by their case names.
// An enumeration opts in by specialising EnumCases with its cases in declaration order:
//
//   template <> struct EnumCases<AgentKind> {
//       static constexpr std::array<std::pair<AgentKind, std::string_view>, 3> cases{{...}};
//   };

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace corvane {

template <class E>
struct EnumCases;

template <class E>
constexpr std::string_view rawValue(E value) {
    for (const auto& [c, name] : EnumCases<E>::cases) {
        if (c == value) return name;
    }
    return {};
}

template <class E>
constexpr std::optional<E> fromRawValue(std::string_view name) {
    for (const auto& [c, caseName] : EnumCases<E>::cases) {
        if (caseName == name) return c;
    }
    return std::nullopt;
}

// Every case, in declaration order.
template <class E>
constexpr auto allCases() {
    std::array<E, EnumCases<E>::cases.size()> result{};
    for (std::size_t i = 0; i < result.size(); ++i) result[i] = EnumCases<E>::cases[i].first;
    return result;
}

}  // namespace corvane
