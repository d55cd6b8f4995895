#include "CorvaneKit/Format/Format.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace corvane::Format {
namespace {

constexpr std::string_view kNone = "—";

std::string decimal(std::int64_t value) {
    std::array<char, 24> buf;
    auto result = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return std::string(buf.data(), result.ptr);
}

// printf's "%.<precision>f" without the locale: std::to_chars rounds the exact binary value to
// the nearest decimal, exact ties to even, as the C library's printf does.
std::string fixed(double value, int precision) {
    // Wide enough for every finite double in fixed notation with two decimals.
    std::array<char, 400> buf;
    auto result = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                std::chars_format::fixed, precision);
    return std::string(buf.data(), result.ptr);
}

std::string groupDigits(std::string_view digits) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    std::size_t lead = digits.size() % 3;
    if (lead == 0) lead = 3;
    out.append(digits.substr(0, lead));
    for (std::size_t i = lead; i < digits.size(); i += 3) {
        out.push_back(',');
        out.append(digits.substr(i, 3));
    }
    return out;
}

// Rounded down, at least 0, saturating at the largest 64-bit count; NaN reads as 0.
std::int64_t wholeSeconds(double seconds) {
    if (!(seconds > 0)) return 0;
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (seconds >= kLimit) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::floor(seconds));
}

std::string twoDigits(std::int64_t value) {
    return value < 10 ? "0" + decimal(value) : decimal(value);
}

std::string currentHomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

std::string cost(double amount) {
    if (!std::isfinite(amount)) return std::string(kNone);
    if (amount > 0 && amount < 0.01) return "<$0.01";
    if (amount >= 1000) {
        // Halves away from zero; fixed notation of a whole double gives its exact digits, so
        // amounts beyond the 64-bit range still group correctly.
        return "$" + groupDigits(fixed(std::round(amount), 0));
    }
    return "$" + fixed(amount, 2);
}

std::string grouped(std::int64_t value) {
    // Through the unsigned magnitude, so the most negative value has one too.
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::array<char, 24> buf;
    auto result = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude);
    std::string digits = groupDigits(std::string_view(buf.data(), result.ptr - buf.data()));
    return value < 0 ? "-" + digits : digits;
}

std::string tokens(std::int64_t count) {
    const auto n = static_cast<double>(count);
    if (count <= 999) return decimal(count);
    if (count <= 9'999) return fixed(n / 1e3, 1) + "K";
    if (count <= 999'999) return fixed(n / 1e3, 0) + "K";
    if (count <= 9'999'999) return fixed(n / 1e6, 1) + "M";
    if (count <= 999'999'999) return fixed(n / 1e6, 0) + "M";
    return fixed(n / 1e9, 1) + "B";
}

std::string duration(double seconds) {
    const std::int64_t s = wholeSeconds(seconds);
    if (s >= 86'400) {
        const std::int64_t h = s % 86'400 / 3'600;
        return decimal(s / 86'400) + "d" + (h >= 1 ? " " + decimal(h) + "h" : "");
    }
    if (s >= 3'600) {
        const std::int64_t m = s % 3'600 / 60;
        return decimal(s / 3'600) + "h" + (m >= 1 ? " " + decimal(m) + "m" : "");
    }
    if (s < 60) return decimal(s) + "s";
    const std::int64_t r = s % 60;
    return decimal(s / 60) + "m" + (r > 0 && s < 600 ? " " + decimal(r) + "s" : "");
}

std::string clock(double seconds) {
    const std::int64_t s = wholeSeconds(seconds);
    if (s < 3'600) return decimal(s / 60) + ":" + twoDigits(s % 60);
    return decimal(s / 3'600) + ":" + twoDigits(s % 3'600 / 60) + ":" + twoDigits(s % 60);
}

std::string ago(std::optional<Date> date, Date now) {
    if (!date) return std::string(kNone);
    const double elapsed = now.timeIntervalSince(*date);
    if (!std::isfinite(elapsed)) return std::string(kNone);
    if (elapsed < 45) return "just now";
    std::string text = duration(elapsed);
    text.erase(std::min(text.find(' '), text.size()));
    return text + " ago";
}

std::string abbreviatedPath(std::optional<std::string_view> path, std::string_view homeFolder) {
    if (!path || path->empty()) return std::string(kNone);
    while (homeFolder.size() > 1 && homeFolder.back() == '/') homeFolder.remove_suffix(1);
    // Without an absolute home below the root there is nothing to abbreviate.
    if (homeFolder.size() < 2 || homeFolder.front() != '/' || !path->starts_with(homeFolder)) {
        return std::string(*path);
    }
    std::string_view rest = path->substr(homeFolder.size());
    // Only a whole folder name matches: "/home/al" is no home prefix of "/home/alice".
    if (!rest.empty() && rest.front() != '/') return std::string(*path);
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    return "~" + std::string(rest);
}

std::string abbreviatedPath(std::optional<std::string_view> path) {
    static const std::string home = currentHomeFolder();
    return abbreviatedPath(path, home);
}

}  // namespace corvane::Format
