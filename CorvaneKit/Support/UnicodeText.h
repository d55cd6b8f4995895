#pragma once
// User-perceived characters (extended grapheme clusters), Unicode white space and case mapping
// over UTF-8 texts. Invalid bytes count as one character each and are never white space.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// Byte length of the first `count` characters of `text` (all of it when it has fewer).
std::size_t graphemePrefixLength(std::string_view text, std::size_t count);
std::size_t graphemeCount(std::string_view text);

// Without the white space and line breaks (Unicode White_Space) at both ends.
std::string_view trimmingWhitespaceAndNewlines(std::string_view text);
// Without the space separators and tabs at both ends; line breaks stay.
std::string_view trimmingWhitespace(std::string_view text);
// The pieces between runs of white space and line breaks, joined with single spaces.
std::string collapsingWhitespace(std::string_view text);
// The same of text[begin, end), written over `text` from its start, which it then ends.
void collapseWhitespace(std::string& text, std::size_t begin, std::size_t end);

std::string lowercased(std::string_view text);
// The first character in title case, the rest in lower case.
std::string capitalized(std::string_view word);

// Whether the character that `text` begins with is a number or a letter (by general category).
bool startsWithNumber(std::string_view text);
// Every character that is neither a letter, a mark nor a digit of any script, nor one of the
// ASCII characters in `kept`, replaced by `replacement`. Invalid bytes are replaced too.
std::string replacingNonAlphanumerics(std::string_view text, std::string_view kept,
                                      char replacement);
bool startsWithLetter(std::string_view text);

}  // namespace corvane
