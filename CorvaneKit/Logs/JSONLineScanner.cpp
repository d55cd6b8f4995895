#include "CorvaneKit/Logs/JSONLineScanner.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace corvane::JSONLineScanner {

namespace {

// The walk is built twice, for the baseline instruction set and for AVX2; the processor picks.
namespace baseline {
#define CORVANE_SCAN_AVX2 0
#include "CorvaneKit/Logs/JSONLineScannerWalk.inl"
#undef CORVANE_SCAN_AVX2
}  // namespace baseline

#if defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("avx2,bmi,pclmul,popcnt")
namespace avx2 {
#define CORVANE_SCAN_AVX2 1
#include "CorvaneKit/Logs/JSONLineScannerWalk.inl"
#undef CORVANE_SCAN_AVX2
}  // namespace avx2
#pragma GCC pop_options

bool hasAVX2() {
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("popcnt");
    }();
    return supported;
}
#endif

std::optional<std::string_view> findTopLevelString(std::string_view key, const char* p,
                                                   const char* end) {
#if defined(__x86_64__)
    if (hasAVX2()) return avx2::findTopLevelString(key, p, end);
#endif
    return baseline::findTopLevelString(key, p, end);
}

// Each maximal ill-formed subsequence becomes one U+FFFD, the replacement that Unicode
// recommends and that text decoders commonly apply.
std::string replacingInvalidUTF8(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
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

// The string with its quotes, read as JSON.
std::optional<std::string> decodedEscapedString(std::string_view quoted) {
    // Rare (a value with a backslash), so one parser per thread serves every scanner call.
    thread_local simdjson::dom::parser parser;
    std::string_view text;
    if (parser.parse(quoted.data(), quoted.size(), true).get_string().get(text)) {
        return std::nullopt;
    }
    return std::string(text);
}

}  // namespace

std::optional<std::string> topLevelString(std::string_view key, std::string_view line) {
    const char* end = line.data() + line.size();
    const char* p = baseline::skipWhiteSpace(line.data(), end);
    if (p == end || *p != '{' || ++p == end) return std::nullopt;

    const auto quoted = findTopLevelString(key, p, end);
    if (!quoted) return std::nullopt;
    const std::string_view body = quoted->substr(1, quoted->size() - 2);
    if (body.find('\\') != std::string_view::npos) return decodedEscapedString(*quoted);
    if (simdjson::validate_utf8(body.data(), body.size())) return std::string(body);
    return replacingInvalidUTF8(body);
}

std::optional<simdjson::dom::object> object(simdjson::dom::parser& parser,
                                            simdjson::padded_string_view line) {
    const bool padded = line.capacity() >= line.size() + simdjson::SIMDJSON_PADDING;
    simdjson::dom::object result;
    if (parser.parse(line.data(), line.size(), !padded).get(result)) return std::nullopt;
    return result;
}

}  // namespace corvane::JSONLineScanner
