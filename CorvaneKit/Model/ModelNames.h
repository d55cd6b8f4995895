#pragma once
// Short display names for model identifiers: claude-sonnet-5-5 -> "Sonnet 5.5",
// gpt-4o-mini -> "GPT-4o Mini", gemini-3.1-pro -> "Gemini 3.1 Pro".

#include <array>
#include <string>
#include <string_view>

namespace corvane::ModelNames {

// The model family words of Claude identifiers, in the order they are tried.
inline constexpr std::array<std::string_view, 5> familyWords{"fable", "mythos", "opus", "sonnet",
                                                             "haiku"};

// An identifier of no known form comes back unchanged.
std::string displayName(std::string_view modelIdentifier);

}  // namespace corvane::ModelNames
