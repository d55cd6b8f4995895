/*
 * Works on UTF-8 one scalar at a time to find cluster boundaries, trim and collapse white space,
 * map case and filter characters. Scalars come from decodeAt, which turns an undecodable byte into
 * U+FFFD of length 1, so the loops keep moving over broken input. The trimming functions return
 * views into the caller's text, which must outlive them; collapseWhitespace rewrites its argument
 * in place, and the mapping functions build new strings. The ASCII shortcuts must give the same
 * results as decoding.
 */
#include "CorvaneKit/Support/UnicodeText.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstring>

namespace corvane {

namespace {

constexpr std::int32_t kReplacement = 0xFFFD;

struct Scalar {
    std::int32_t value;
    std::size_t length;  // bytes, at least 1
};

// `offset` must lie below text.size(). A cut-off sequence counts byte by byte: E2 80 at the end of
// a text gives two replacements.
Scalar decodeAt(std::string_view text, std::size_t offset) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80) return {byte, 1};
    std::int32_t value = 0;
    const auto length =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + offset),
                         static_cast<utf8proc_ssize_t>(text.size() - offset), &value);
    if (length <= 0) return {kReplacement, 1};
    return {value, static_cast<std::size_t>(length)};
}

// The offset of the last scalar before `end`, or `end` when the bytes there are not one whole,
// valid scalar.
std::size_t lastScalarStart(std::string_view text, std::size_t end) {
    // `end` must be above 0. The walk passes at most three continuation bytes, and the decoded
    // length must then reach exactly to `end`: C3 A9 gives start 0 and length 2, a match, while 61
    // A9 gives length 1 and so returns `end`.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    return decodeAt(text, start).length == end - start ? start : end;
}

bool isSpaceOrTab(std::int32_t c) {
    return c == '\t' || c == ' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isWhitespaceOrNewline(std::int32_t c) {
    return isSpaceOrTab(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Whether collapsing leaves `text` as it is: ASCII words joined by single spaces. Eight bytes
// at a time, since most prompts are just that.
bool isCollapsed(std::string_view text) {
    if (text.empty()) return true;
    // Single spaces at the ends are caught here, since the loop looks for pairs.
    if (text.front() == ' ' || text.back() == ' ') return false;
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x80 * ones;
    std::uint64_t spaceBefore = 0;  // 0x80 when the byte before the word is a space
    for (std::size_t i = 0; i < text.size(); i += 8) {
        std::uint64_t word = 0;  // bytes past the end read as 0, a word byte
        if (i + 8 <= text.size()) {
            std::memcpy(&word, text.data() + i, 8);
        } else {
            // Places the bytes as memcpy does on a little-endian machine, earliest byte lowest;
            // the tests for neighbouring spaces depend on that order.
            for (std::size_t k = i; k < text.size(); ++k)
                word |= std::uint64_t{static_cast<unsigned char>(text[k])} << (8 * (k - i));
        }
        if (word & highs) return false;
        // Every byte is below 0x80 from here, so no sum carries into the next byte.
        const std::uint64_t spaces = ~((word ^ (0x20 * ones)) + 0x7F * ones) & highs;
        // Adding 0x77 sets the high bit for bytes from 0x09 up, adding 0x72 for those from 0x0E
        // up, so what remains is 0x09 to 0x0D. Tab gives 0x80 and 0x7B and is marked; 0x0E gives
        // 0x85 and 0x80 and is not.
        const std::uint64_t controls = (word + 0x77 * ones) & ~(word + 0x72 * ones) & highs;
        // The shift by 8 lines up each space with the byte after it; spaceBefore does the same
        // across two words, as when bytes 7 and 8 are both spaces.
        if (controls || (spaces & (spaces << 8)) || (spaces & spaceBefore)) return false;
        spaceBefore = spaces >> 56;
    }
    return true;
}

// Trims the front, then the back no further than `begin`, so white space alone ends as an empty
// view. U+FFFD is in neither predicate's set, so a broken byte stops the trimming.
template <class Predicate>
std::string_view trimming(std::string_view text, Predicate trims) {
    // An ASCII byte that is neither a space nor a control trims nothing: most texts end in one.
    const auto isASCIIMark = [](char c) { return c > ' ' && c < 0x7F; };
    if (!text.empty() && isASCIIMark(text.front()) && isASCIIMark(text.back())) return text;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto scalar = decodeAt(text, begin);
        if (!trims(scalar.value)) break;
        begin += scalar.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const auto start = lastScalarStart(text, end);
        if (start == end || !trims(decodeAt(text, start).value)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// Maps one scalar to one scalar. A broken byte is written as U+FFFD in three bytes, so the output
// can outgrow the input.
template <class Map>
void appendMapped(std::string& out, std::string_view text, Map map) {
    for (std::size_t offset = 0; offset < text.size();) {
        const auto scalar = decodeAt(text, offset);
        utf8proc_uint8_t buffer[4];
        const auto length = utf8proc_encode_char(map(scalar.value), buffer);
        out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
        offset += scalar.length;
    }
}

bool startsWithCategory(std::string_view text, std::initializer_list<utf8proc_category_t> set) {
    if (text.empty()) return false;
    const auto category = utf8proc_category(decodeAt(text, 0).value);
    for (auto c : set) {
        if (c == category) return true;
    }
    return false;
}

}  // namespace

// Compares neighbouring scalars and returns the offset where the cluster after the last wanted one
// starts. For "e", U+0301, "x" and count 1, the accent joins the e, the break before x finds
// `clusters` equal to `count`, and 3 comes back.
std::size_t graphemePrefixLength(std::string_view text, std::size_t count) {
    if (count == 0 || text.empty()) return 0;
    std::int32_t state = 0;
    auto previous = decodeAt(text, 0);
    std::size_t offset = previous.length;
    std::size_t clusters = 1;
    while (offset < text.size()) {
        const auto next = decodeAt(text, offset);
        // Between two ASCII characters only CR LF stays together; the state is only consulted
        // past a break, where it may start over at zero.
        const bool breaks =
            previous.value < 0x80 && next.value < 0x80
                ? !(previous.value == '\r' && next.value == '\n')
                : utf8proc_grapheme_break_stateful(previous.value, next.value, &state);
        if (breaks) {
            if (clusters == count) return offset;
            ++clusters;
            state = 0;
        }
        previous = next;
        offset += next.length;
    }
    return text.size();
}

// Restarting at each cluster gives the same boundaries as one long walk, which also resets its
// state at a break.
std::size_t graphemeCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t offset = 0; offset < text.size(); ++count) {
        offset += graphemePrefixLength(text.substr(offset), 1);
    }
    return count;
}

std::string_view trimmingWhitespaceAndNewlines(std::string_view text) {
    return trimming(text, isWhitespaceOrNewline);
}

std::string_view trimmingWhitespace(std::string_view text) { return trimming(text, isSpaceOrTab); }

std::string collapsingWhitespace(std::string_view text) {
    std::string out(text);
    collapseWhitespace(out, 0, out.size());
    return out;
}

// Needs begin <= end <= text.size(). Text outside the range is dropped. For "  a \t b " the
// leading gap vanishes, the middle one becomes one space and the last is not written, which leaves
// "a b".
void collapseWhitespace(std::string& text, std::size_t begin, std::size_t end) {
    // Writing never overtakes reading: a space is written only for white space already read.
    char* const data = text.data();
    const std::string_view source(data, end);
    // A later `begin` rules the shortcut out, since even well-spaced text must then move to the
    // front.
    if (begin == 0 && isCollapsed(source)) {
        text.resize(end);
        return;
    }
    const auto isASCIIWord = [](unsigned char byte) {
        return byte < 0x80 && byte != ' ' && !(byte >= '\t' && byte <= '\r');
    };
    const char* const stop = data + end;
    std::size_t written = 0;
    bool gap = false;
    for (const char* p = data + begin; p < stop;) {
        // Most text is ASCII: its words move in one piece, without decoding.
        const char* const word = p;
        while (p < stop && isASCIIWord(static_cast<unsigned char>(*p))) ++p;
        if (p == word) {
            // An ASCII byte that is no word byte is white space.
            const auto scalar = static_cast<unsigned char>(*p) < 0x80
                                    ? Scalar{' ', 1}
                                    : decodeAt(source, static_cast<std::size_t>(p - data));
            // Other scalars fall through with their original bytes, so broken bytes are copied
            // unchanged here.
            p += scalar.length;
            if (isWhitespaceOrNewline(scalar.value)) {
                // The gap is written once another word follows; before the first word there is
                // nothing to separate.
                gap = written > 0;
                continue;
            }
        }
        if (gap) data[written++] = ' ';
        gap = false;
        const auto length = static_cast<std::size_t>(p - word);
        // Single-spaced text is already in place.
        if (data + written != word) std::memmove(data + written, word, length);
        written += length;
    }
    // Resized last, because `data`, `source` and `p` point into the string during the loop.
    text.resize(written);
}

std::string lowercased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendMapped(out, text, utf8proc_tolower);
    return out;
}

// Splits after the first scalar, not the first cluster: "hELLO" becomes "Hello", and a combining
// mark after the first letter goes through the lower-case map.
std::string capitalized(std::string_view word) {
    if (word.empty()) return {};
    const auto first = decodeAt(word, 0).length;
    std::string out;
    out.reserve(word.size());
    appendMapped(out, word.substr(0, first), utf8proc_totitle);
    appendMapped(out, word.substr(first), utf8proc_tolower);
    return out;
}

bool startsWithNumber(std::string_view text) {
    return startsWithCategory(text,
                              {UTF8PROC_CATEGORY_ND, UTF8PROC_CATEGORY_NL, UTF8PROC_CATEGORY_NO});
}

bool startsWithLetter(std::string_view text) {
    return startsWithCategory(text,
                              {UTF8PROC_CATEGORY_LU, UTF8PROC_CATEGORY_LL, UTF8PROC_CATEGORY_LT,
                               UTF8PROC_CATEGORY_LM, UTF8PROC_CATEGORY_LO});
}

// Writes one replacement per rejected scalar, whatever its byte length, and does not merge runs:
// with "-" kept and "_" as replacement, "a  b-c" becomes "a__b-c".
std::string replacingNonAlphanumerics(std::string_view text, std::string_view kept,
                                      char replacement) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const auto scalar = decodeAt(text, offset);
        bool keep = false;
        if (scalar.value < 0x80) {
            keep = kept.find(static_cast<char>(scalar.value)) != std::string_view::npos ||
                   (scalar.value >= '0' && scalar.value <= '9') ||
                   (scalar.value >= 'a' && scalar.value <= 'z') ||
                   (scalar.value >= 'A' && scalar.value <= 'Z');
        } else {  // invalid bytes decode to U+FFFD, a symbol
            switch (utf8proc_category(scalar.value)) {
                case UTF8PROC_CATEGORY_LU:
                case UTF8PROC_CATEGORY_LL:
                case UTF8PROC_CATEGORY_LT:
                case UTF8PROC_CATEGORY_LM:
                case UTF8PROC_CATEGORY_LO:
                // Marks are kept so that a letter written as a base and a combining accent stays
                // whole.
                case UTF8PROC_CATEGORY_MN:
                case UTF8PROC_CATEGORY_MC:
                case UTF8PROC_CATEGORY_ME:
                case UTF8PROC_CATEGORY_ND:
                case UTF8PROC_CATEGORY_NL:
                case UTF8PROC_CATEGORY_NO:
                    keep = true;
                    break;
                default:
                    break;
            }
        }
        if (keep) {
            out.append(text.substr(offset, scalar.length));
        } else {
            out.push_back(replacement);
        }
        offset += scalar.length;
    }
    return out;
}

}  // namespace corvane
