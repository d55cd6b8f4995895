#pragma once
// The user's notification settings as the notification engine reads them.

#include <functional>
#include <optional>

#include "CorvaneKit/Support/Date.h"
#include "CorvaneKit/Support/PropertyValue.h"

namespace corvane {

// Notifications are muted while `now` is before `mutedUntil`.
inline bool isMuted(const std::optional<Date>& mutedUntil, Date now) {
    return mutedUntil && now < *mutedUntil;
}

struct NotificationRules {
    bool notifyOnFinish = true;
    bool notifyOnWaiting = true;
    // Seconds a waiting spell lasts before it is reported.
    double waitingThreshold = 180;
    // Both kinds are suppressed while now is before it.
    std::optional<Date> mutedUntil;

    bool isMuted(Date now) const { return corvane::isMuted(mutedUntil, now); }
    void muteForOneHour(Date from) { mutedUntil = from.addingSeconds(3600); }
    void unmute() { mutedUntil.reset(); }

    // Keys "notifyOnFinish", "notifyOnWaiting", "waitingThreshold" and, when set, "mutedUntil".
    PropertyValue encode() const;
    // Throws PropertyDecodeError when one of the first three keys is missing or a value has the
    // wrong type.
    static NotificationRules decode(const PropertyValue& value);

    bool operator==(const NotificationRules&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::NotificationRules> {
    std::size_t operator()(const corvane::NotificationRules& rules) const noexcept;
};
