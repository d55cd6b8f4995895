/*
 * Gives a notification its identifier, its keyed form and its hash. encode and decode have to
 * agree on the five keys, since decode requires each of them. The identifier leaves out title and
 * body and drops fractions of a second, so two intents of one kind and session within the same
 * second share it, though equality and the hash tell them apart.
 */
#include "CorvaneKit/Notifications/NotificationIntent.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "CorvaneKit/Support/Hashing.h"

namespace corvane {
namespace {

// The whole seconds, the fraction dropped toward zero; non-finite and out-of-range dates
// saturate instead of overflowing.
std::int64_t wholeSeconds(Date date) {
    const double seconds = std::trunc(date.secondsSince1970);
    // Tested first, because NaN fails both comparisons below and would reach the cast, where it is
    // undefined behaviour.
    if (std::isnan(seconds)) return 0;
    if (seconds <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    // The bound is 2^63, one above the largest integer, as that integer has no exact double; hence
    // >= and not >.
    if (seconds >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(seconds);
}

}  // namespace

std::string NotificationIntent::id() const {
    // The longest value, a minus sign and 19 digits, takes 20 characters. to_chars writes no
    // terminator, so the end pointer marks the length.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, wholeSeconds(date)).ptr;
    std::string result(rawValue(kind));
    result += '|';
    result += sessionID;
    result += '|';
    result.append(digits, end);
    return result;
}

PropertyValue NotificationIntent::encode() const {
    return PropertyValue::Dictionary{
        {"kind", std::string(rawValue(kind))},
        {"sessionID", sessionID},
        {"title", title},
        {"body", body},
        {"date", date},
    };
}

NotificationIntent NotificationIntent::decode(const PropertyValue& value) {
    const KeyedDecoder decoder(value);
    return NotificationIntent{
        .kind = decoder.required<NotificationKind>("kind"),
        .sessionID = decoder.required<std::string>("sessionID"),
        .title = decoder.required<std::string>("title"),
        .body = decoder.required<std::string>("body"),
        .date = decoder.required<Date>("date"),
    };
}

}  // namespace corvane

std::size_t std::hash<corvane::NotificationIntent>::operator()(
    const corvane::NotificationIntent& intent) const noexcept {
    return corvane::hashValues(intent.kind, intent.sessionID, intent.title, intent.body,
                               intent.date);
}
