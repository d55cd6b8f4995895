#include "CorvaneKit/Logs/LogTime.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace corvane::LogTime {

namespace {

// Proleptic Gregorian days since 1970-01-01 (Howard Hinnant's days_from_civil).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

int daysInMonth(int year, int month) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// The local day of the last date broken down on this thread. localtime_r takes a process-wide
// lock, on which the first indexing's workers would queue for every usage line; lines of one log
// mostly fall on the same day. A day is kept only when the zone's offset is the same at its first
// and last second, and only while TZ stays as it was.
class LocalDayCache {
public:
    std::optional<std::string_view> find(std::time_t t) const {
        if (t < from_ || t >= to_ || !sameZone()) return std::nullopt;
        return key_;
    }

    void remember(std::time_t t, const std::tm& parts, const std::string& key) {
        from_ = 1;
        to_ = 0;
        const std::time_t intoDay = parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec;
        const std::time_t from = t - intoDay;
        const std::time_t last = from + secondsPerDay - 1;
        std::tm first{}, final{};
        if (!localtime_r(&from, &first) || !localtime_r(&last, &final)) return;
        if (first.tm_gmtoff != parts.tm_gmtoff || final.tm_gmtoff != parts.tm_gmtoff ||
            first.tm_mday != parts.tm_mday || final.tm_mday != parts.tm_mday)
            return;
        from_ = from;
        to_ = last + 1;
        key_ = key;
        const char* zone = std::getenv("TZ");
        hasZone_ = zone != nullptr;
        zone_ = zone ? zone : "";
    }

private:
    static constexpr std::time_t secondsPerDay = 86400;

    bool sameZone() const {
        const char* zone = std::getenv("TZ");
        return (zone != nullptr) == hasZone_ && (!zone || zone_ == zone);
    }

    std::time_t from_ = 1;
    std::time_t to_ = 0;
    std::string key_;
    bool hasZone_ = false;
    std::string zone_;
};

class Bytes {
public:
    explicit Bytes(std::string_view text) : text_(text) {}
    std::size_t size() const { return text_.size(); }
    bool is(std::size_t i, char c) const { return i < text_.size() && text_[i] == c; }
    // The digit at i, or -1.
    int digit(std::size_t i) const {
        if (i >= text_.size()) return -1;
        const unsigned d = static_cast<unsigned char>(text_[i]) - unsigned{'0'};
        return d <= 9 ? static_cast<int>(d) : -1;
    }
    // The two digits at i and i + 1 as a number, or -1.
    int twoDigits(std::size_t i) const {
        const int high = digit(i), low = digit(i + 1);
        return high < 0 || low < 0 ? -1 : high * 10 + low;
    }

private:
    std::string_view text_;
};

// Seconds east of UTC from the zone that starts at `i`; 0 for "Z", nothing or anything else.
std::int64_t zoneOffset(const Bytes& text, std::size_t i) {
    const bool plus = text.is(i, '+');
    if (!plus && !text.is(i, '-')) return 0;
    const int hours = text.twoDigits(i + 1);
    if (hours < 0) return 0;
    const std::size_t minutesAt = text.is(i + 3, ':') ? i + 4 : i + 3;
    const int minutes = std::max(text.twoDigits(minutesAt), 0);
    const std::int64_t offset = std::int64_t{hours} * 3600 + std::int64_t{minutes} * 60;
    return plus ? offset : -offset;
}

std::optional<double> decimalNumber(std::string_view text) {
    // from_chars takes a leading "-" but no "+".
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace

std::optional<Date> parse(std::string_view text) {
    const Bytes s(text);
    if (s.size() < 19) return std::nullopt;
    const int century = s.twoDigits(0), yearInCentury = s.twoDigits(2);
    const int month = s.twoDigits(5), day = s.twoDigits(8);
    const int hour = s.twoDigits(11), minute = s.twoDigits(14), second = s.twoDigits(17);
    const int year = century * 100 + yearInCentury;
    // Only days that exist: no year 0, no February 30, no hour 25; a leap second's 60 is fine.
    if (century < 0 || yearInCentury < 0 || year < 1 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60 || !s.is(4, '-') || !s.is(7, '-') ||
        !(s.is(10, 'T') || s.is(10, ' ')) || !s.is(13, ':') || !s.is(16, ':')) {
        return std::nullopt;
    }

    double fraction = 0;
    std::size_t zoneAt = 19;
    if (s.is(19, '.')) {
        double factor = 0.1;
        for (zoneAt = 20; s.digit(zoneAt) >= 0; ++zoneAt) {
            fraction += s.digit(zoneAt) * factor;
            factor /= 10;
        }
    }
    const std::int64_t days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    return Date(fraction + static_cast<double>(seconds - zoneOffset(s, zoneAt)));
}

std::optional<Date> parseAny(simdjson::simdjson_result<simdjson::dom::element> value) {
    simdjson::dom::element element;
    if (value.get(element)) return std::nullopt;
    double number = 0;
    if (std::string_view text; !element.get_string().get(text)) {
        if (auto date = parse(text)) return date;
        const auto decimal = decimalNumber(text);
        if (!decimal) return std::nullopt;
        number = *decimal;
    } else if (element.is_number()) {
        number = element.get_double().value_unsafe();
    } else {
        return std::nullopt;
    }
    // Numbers above 1e11 count milliseconds; 253,402,300,800 seconds is 10000-01-01.
    constexpr double millisecondsAbove = 100'000'000'000.0;
    constexpr double latestSeconds = 253'402'300'800.0;
    if (!std::isfinite(number) || number <= 0) return std::nullopt;
    if (number > millisecondsAbove) number /= 1000;
    if (number >= latestSeconds) return std::nullopt;
    return Date(number);
}

std::string dayKey(Date date) {
    static constexpr std::string_view standIn = "1970-01-01";
    const double whole = std::floor(date.secondsSince1970);
    // Both bounds are exact doubles; time_t holds every whole number in between.
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) {
        return std::string(standIn);
    }
    const auto t = static_cast<std::time_t>(whole);
    thread_local LocalDayCache cache;
    if (const auto key = cache.find(t)) return std::string(*key);
    std::tm parts{};
    if (!localtime_r(&t, &parts)) return std::string(standIn);

    char buffer[32];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer - 6, std::int64_t{parts.tm_year} + 1900);
    if (error != std::errc()) return std::string(standIn);
    char* p = end;
    for (const int part : {parts.tm_mon + 1, parts.tm_mday}) {
        *p++ = '-';
        *p++ = static_cast<char>('0' + part / 10);
        *p++ = static_cast<char>('0' + part % 10);
    }
    const std::string key(buffer, p);
    cache.remember(t, parts, key);
    return key;
}

}  // namespace corvane::LogTime
