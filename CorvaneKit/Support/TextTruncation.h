#pragma once
// The shared text-shortening operation for texts shown to people.

#include <string>
#include <string_view>

namespace corvane {

// `text` without white space and line breaks at both ends; when that is longer than `n`
// characters (grapheme clusters), its first n - 1 characters without trailing spaces, then "…".
// The result never has more than `n` characters; a negative `n` counts as 0.
std::string truncated(std::string_view text, int n);
// The same written over `out`, reusing its storage; `text` must not lie within `out`.
void assignTruncated(std::string& out, std::string_view text, int n);

}  // namespace corvane
