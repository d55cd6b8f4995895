/*
 * Pulls one string member out of a raw JSON line by walking its bytes, and parses a whole line
 * only on request. The walk finds the quoted value, using the AVX2 build where the processor
 * supports it; the value is then unescaped, copied or repaired into an owned string. Full parses
 * use the caller's parser, while unescaping has its own, so neither disturbs the other's document.
 */
#include "CorvaneKit/Logs/JSONLineScanner.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "CorvaneKit/Support/Utf8.h"

namespace corvane::JSONLineScanner {

namespace {

// The walk is built twice, for the baseline instruction set and for AVX2; the processor picks.
namespace baseline {
#define CORVANE_SCAN_AVX2 0
#include "CorvaneKit/Logs/JSONLineScannerWalk.inl"
#undef CORVANE_SCAN_AVX2
}  // namespace baseline

#if defined(__x86_64__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,pclmul,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,pclmul,popcnt")
#endif
namespace avx2 {
// Functions in this namespace may use the instructions enabled above, so they must be called only
// after hasAVX2() returns true; elsewhere they could stop on an illegal instruction.
#define CORVANE_SCAN_AVX2 1
#include "CorvaneKit/Logs/JSONLineScannerWalk.inl"
#undef CORVANE_SCAN_AVX2
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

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

// The string with its quotes, read as JSON.
std::optional<std::string> decodedEscapedString(std::string_view quoted) {
    // Rare (a value with a backslash), so one parser per thread serves every scanner call.
    thread_local simdjson::dom::parser parser;
    std::string_view text;
    // The quoted text sits inside a line with no promise of padding after it, so `true` lets
    // simdjson copy it first.
    if (parser.parse(quoted.data(), quoted.size(), true).get_string().get(text)) {
        return std::nullopt;
    }
    // The view points into the thread's parser, which the next call overwrites, hence the copy.
    return std::string(text);
}

}  // namespace

std::optional<std::string> topLevelString(std::string_view key, std::string_view line) {
    const char* end = line.data() + line.size();
    const char* p = baseline::skipWhiteSpace(line.data(), end);
    // Steps past the brace, where the walk starts; a line holding just "{" ends here.
    if (p == end || *p != '{' || ++p == end) return std::nullopt;

    const auto quoted = findTopLevelString(key, p, end);
    if (!quoted) return std::nullopt;
    const std::string_view body = quoted->substr(1, quoted->size() - 2);
    if (body.find('\\') != std::string_view::npos) return decodedEscapedString(*quoted);
    if (simdjson::validate_utf8(body.data(), body.size())) return std::string(body);
    return sanitizedUtf8(body);
}

std::optional<simdjson::dom::object> object(simdjson::dom::parser& parser,
                                            simdjson::padded_string_view line) {
    // Capacity counts the line itself, so a 100-byte line needs 100 plus the padding to be parsed
    // without a copy.
    const bool padded = line.capacity() >= line.size() + simdjson::SIMDJSON_PADDING;
    simdjson::dom::object result;
    if (parser.parse(line.data(), line.size(), !padded).get(result)) return std::nullopt;
    return result;
}

}  // namespace corvane::JSONLineScanner
