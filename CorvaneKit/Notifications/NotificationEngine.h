#pragma once
// Decides, once per monitor tick, which notifications are due: a working or waiting session that
// ended by its agent's exit or an error, and a waiting spell that reached the rules' threshold.
// Lives inside the monitor and is touched only on its queue.

#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvaneKit/Notifications/NotificationIntent.h"
#include "CorvaneKit/Notifications/NotificationRules.h"
#include "CorvaneKit/Support/Date.h"

namespace corvane {

class NotificationEngine {
public:
    // What the engine remembers of one session since the last tick.
    struct Track {
        SessionStatus status = SessionStatus::working;
        // Start of the current waiting spell.
        std::optional<Date> waitingSince;
        // The current spell has been reported, or consumed while muted or switched off.
        bool waitingNotified = false;
        // The phase start (else the last activity) the session showed when its spell began:
        // a later one means the session left the spell and came back between two ticks.
        std::optional<Date> spellPhaseStart;

        bool operator==(const Track&) const = default;
    };

    bool isArmed() const { return isArmed_; }
    // By record key; entries outlive their sessions.
    const std::unordered_map<std::string, Track>& tracks() const { return tracks_; }

    // Records the present state of every session without producing anything: a session finished
    // at launch is never reported, nor a wait that has already lasted the threshold.
    void arm(std::span<const SessionSnapshot> snapshots, Date now, const NotificationRules& rules);

    // The intents due at this tick, in snapshot order; nothing before arming.
    std::vector<NotificationIntent> evaluate(std::span<const SessionSnapshot> snapshots, Date now,
                                             const NotificationRules& rules);

private:
    std::unordered_map<std::string, Track> tracks_;
    bool isArmed_ = false;
};

}  // namespace corvane
