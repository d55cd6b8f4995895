/*
 * Converts the notification settings to a keyed dictionary and back, and hashes them; an unset
 * mute is expressed by leaving its key out.
 */
#include "CorvaneKit/Notifications/NotificationRules.h"

#include "CorvaneKit/Support/Hashing.h"

namespace corvane {

PropertyValue NotificationRules::encode() const {
    PropertyValue::Dictionary form{
        {"notifyOnFinish", notifyOnFinish},
        {"notifyOnWaiting", notifyOnWaiting},
        {"waitingThreshold", waitingThreshold},
    };
    if (mutedUntil) form.emplace("mutedUntil", *mutedUntil);
    return form;
}

// The member defaults do not fill in for a missing key: without "waitingThreshold" decoding fails
// and does not fall back to 180.
NotificationRules NotificationRules::decode(const PropertyValue& value) {
    const KeyedDecoder decoder(value);
    return NotificationRules{
        .notifyOnFinish = decoder.required<bool>("notifyOnFinish"),
        .notifyOnWaiting = decoder.required<bool>("notifyOnWaiting"),
        .waitingThreshold = decoder.required<double>("waitingThreshold"),
        .mutedUntil = decoder.optional<Date>("mutedUntil"),
    };
}

}  // namespace corvane

std::size_t std::hash<corvane::NotificationRules>::operator()(
    const corvane::NotificationRules& rules) const noexcept {
    // A mute time that has passed still counts, as it does in equality.
    return corvane::hashValues(rules.notifyOnFinish, rules.notifyOnWaiting, rules.waitingThreshold,
                               rules.mutedUntil);
}
