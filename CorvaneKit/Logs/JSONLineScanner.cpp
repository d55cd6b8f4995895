#include "CorvaneKit/Logs/JSONLineScanner.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane::JSONLineScanner {

namespace {

constexpr bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* skipWhiteSpace(const char* p, const char* end) {
    while (p < end && isWhiteSpace(*p)) ++p;
    return p;
}

// The bytes the walk stops at outside strings: a quote, a comma, and the four brackets.
constexpr std::array<bool, 256> structuralBytes = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {'"', ',', '{', '}', '[', ']'}) table[c] = true;
    return table;
}();

#if defined(__SSE2__)
inline __m128i load16(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline unsigned quoteMask(__m128i v) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
}

inline unsigned structuralMask(__m128i v) {
    // Setting bit 5 folds '[' onto '{' and ']' onto '}', and no other byte onto either.
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i quoteOrComma =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8(',')));
    const __m128i bracket = _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')),
                                         _mm_cmpeq_epi8(folded, _mm_set1_epi8('}')));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(quoteOrComma, bracket)));
}
#endif

// The first quote in [p, end), or end. String bodies are most of a log line's bytes, so this is
// the scanner's hot loop.
const char* findQuote(const char* p, const char* end) {
#if defined(__SSE2__)
    while (end - p >= 64) {
        const std::uint64_t mask = std::uint64_t{quoteMask(load16(p))} |
                                   std::uint64_t{quoteMask(load16(p + 16))} << 16 |
                                   std::uint64_t{quoteMask(load16(p + 32))} << 32 |
                                   std::uint64_t{quoteMask(load16(p + 48))} << 48;
        if (mask != 0) return p + __builtin_ctzll(mask);
        p += 64;
    }
    while (end - p >= 16) {
        if (const unsigned mask = quoteMask(load16(p))) return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    while (p < end && *p != '"') ++p;
    return p;
}

// The first structural byte in [p, end), or end.
const char* findStructural(const char* p, const char* end) {
#if defined(__SSE2__)
    while (end - p >= 16) {
        if (const unsigned mask = structuralMask(load16(p))) return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    while (p < end && !structuralBytes[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

// The closing quote of the string whose body starts at `body`, or nullptr when the line ends
// first. A quote closes the string when an even number of backslashes precedes it.
const char* closingQuote(const char* body, const char* end) {
    for (const char* p = body;;) {
        const char* quote = findQuote(p, end);
        if (quote == end) return nullptr;
        const char* run = quote;
        while (run > body && run[-1] == '\\') --run;
        if (((quote - run) & 1) == 0) return quote;
        p = quote + 1;
    }
}

// Each maximal ill-formed subsequence becomes one U+FFFD, the replacement that Unicode
// recommends and that text decoders commonly apply.
std::string replacingInvalidUTF8(const char* p, std::size_t n) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(n + replacement.size());
    std::size_t i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(p[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        std::size_t trailing = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trailing = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trailing = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trailing = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        std::size_t j = i + 1;
        std::size_t seen = 0;
        while (seen < trailing && j < n) {
            const auto c = static_cast<unsigned char>(p[j]);
            if (c < low || c > high) break;
            low = 0x80;
            high = 0xBF;
            ++seen;
            ++j;
        }
        if (trailing > 0 && seen == trailing) {
            out.append(p + i, j - i);
        } else {
            out += replacement;
        }
        i = j;
    }
    return out;
}

std::optional<std::string> decodedEscapedString(const char* openingQuote, const char* end) {
    // Rare (a value with a backslash), so one parser per thread serves every scanner call.
    thread_local simdjson::dom::parser parser;
    std::string_view text;
    if (parser.parse(openingQuote, static_cast<std::size_t>(end - openingQuote), true)
            .get_string()
            .get(text)) {
        return std::nullopt;
    }
    return std::string(text);
}

std::optional<std::string> stringValue(const char* value, const char* end) {
    if (*value != '"') return std::nullopt;
    const char* body = value + 1;
    const char* close = closingQuote(body, end);
    if (!close) return std::nullopt;
    const auto length = static_cast<std::size_t>(close - body);
    if (std::memchr(body, '\\', length)) return decodedEscapedString(value, close + 1);
    if (simdjson::validate_utf8(body, length)) return std::string(body, length);
    return replacingInvalidUTF8(body, length);
}

}  // namespace

std::optional<std::string> topLevelString(std::string_view key, std::string_view line) {
    const char* end = line.data() + line.size();
    const char* p = skipWhiteSpace(line.data(), end);
    if (p == end || *p != '{' || ++p == end) return std::nullopt;
    // A name equal to the key contains a backslash exactly when the key does, and an escaped
    // name never matches.
    const bool keyCanMatch = key.find('\\') == std::string_view::npos;

    std::size_t depth = 1;
    bool expectingKey = true;
    for (;;) {
        p = findStructural(p, end);
        if (p == end) return std::nullopt;
        switch (*p) {
            case '"': {
                const char* body = p + 1;
                const char* close = closingQuote(body, end);
                if (!close) return std::nullopt;
                if (depth != 1 || !expectingKey) {
                    p = close + 1;
                    break;
                }
                const auto* colon = static_cast<const char*>(
                    std::memchr(close + 1, ':', static_cast<std::size_t>(end - close - 1)));
                if (!colon) return std::nullopt;
                const char* value = skipWhiteSpace(colon + 1, end);
                if (value == end) return std::nullopt;
                if (keyCanMatch &&
                    std::string_view(body, static_cast<std::size_t>(close - body)) == key) {
                    return stringValue(value, end);
                }
                expectingKey = false;
                p = value;
                break;
            }
            case ',':
                if (depth == 1) expectingKey = true;
                ++p;
                break;
            case '{':
            case '[':
                ++depth;
                ++p;
                break;
            default:  // a closing brace or bracket
                if (depth == 1) return std::nullopt;
                --depth;
                ++p;
                break;
        }
    }
}

std::optional<simdjson::dom::object> object(simdjson::dom::parser& parser,
                                            simdjson::padded_string_view line) {
    const bool padded = line.capacity() >= line.size() + simdjson::SIMDJSON_PADDING;
    simdjson::dom::object result;
    if (parser.parse(line.data(), line.size(), !padded).get(result)) return std::nullopt;
    return result;
}

}  // namespace corvane::JSONLineScanner
