#pragma once
// How many characters of each kind of text the parsers keep in a record, alike for every agent.

namespace corvane::TextLengths {

inline constexpr int prompt = 600;
inline constexpr int error = 300;
inline constexpr int assistantText = 1200;

}  // namespace corvane::TextLengths
