/*
 * Compares each session's present state with what was remembered at the previous tick and returns
 * the notices the change calls for. arm has to run first, as evaluate returns nothing until then;
 * both write the tracks_ map, keyed by session id. evaluate edits a copy of the session's track,
 * checks for an ending, moves the waiting spell along and stores the copy. Sub-agents are skipped
 * in both.
 */
#include "CorvaneKit/Notifications/NotificationEngine.h"

#include <algorithm>

#include "CorvaneKit/Format/Format.h"
#include "CorvaneKit/Support/TextTruncation.h"
#include "CorvaneKit/Support/UnicodeText.h"

namespace corvane {
namespace {

std::optional<Date> phaseStart(const SessionSnapshot& s) {
    return s.phaseSince ? s.phaseSince : s.lastActivityAt;
}

NotificationIntent waitingIntent(const SessionSnapshot& s, double elapsed, Date now) {
    std::string body(displayName(s.agent));
    body += " has waited ";
    body += Format::duration(elapsed);
    if (s.statusDetail) body += " (" + lowercased(*s.statusDetail) + ")";
    body += '.';
    return {NotificationKind::waitingForInput, s.id, s.projectName + " is waiting for you",
            std::move(body), now};
}

NotificationIntent finishedIntent(const SessionSnapshot& s, Date now) {
    const bool errored = s.status == SessionStatus::errored;
    std::string body;
    // The error excerpt gets a line of its own above the agent, duration and cost.
    if (errored && s.lastError) body = truncated(*s.lastError, 90) + "\n";
    body += displayName(s.agent);
    body += " · " + Format::duration(s.duration(now)) + " · " + Format::cost(s.cost);
    return {NotificationKind::sessionFinished, s.id,
            s.projectName + (errored ? " stopped with an error" : " finished"), std::move(body),
            now};
}

bool endsWithNotice(const SessionSnapshot& s) {
    return isFinished(s.status) &&
           (s.finishReason == FinishReason::processExited || s.finishReason == FinishReason::error);
}

}  // namespace

void NotificationEngine::arm(std::span<const SessionSnapshot> snapshots, Date now,
                             const NotificationRules& rules) {
    for (const SessionSnapshot& s : snapshots) {
        if (s.isSubagent) continue;
        Track track;
        track.status = s.status;
        if (s.status == SessionStatus::waiting) {
            track.waitingSince = s.phaseSince.value_or(now);
            // With a threshold of 180, a wait already 200 seconds old is marked as reported, while
            // one of 60 seconds stays open and falls due 120 seconds later.
            track.waitingNotified =
                now.timeIntervalSince(*track.waitingSince) >= rules.waitingThreshold;
            track.spellPhaseStart = phaseStart(s);
        }
        tracks_[s.id] = track;
    }
    isArmed_ = true;
}

std::vector<NotificationIntent> NotificationEngine::evaluate(
    std::span<const SessionSnapshot> snapshots, Date now, const NotificationRules& rules) {
    std::vector<NotificationIntent> intents;
    if (!isArmed_) return intents;
    const bool muted = rules.isMuted(now);

    for (const SessionSnapshot& s : snapshots) {
        if (s.isSubagent) continue;
        const auto found = tracks_.find(s.id);
        const Track* prev = found == tracks_.end() ? nullptr : &found->second;
        // A copy, so that prev still shows the last tick's state while t changes.
        Track t = prev ? *prev : Track{};

        // A session first seen when already finished has no track and gives no notice. The new
        // status is stored even while muted, so a muted ending is dropped, not postponed.
        if (prev && isActive(prev->status) && endsWithNotice(s) && rules.notifyOnFinish && !muted) {
            intents.push_back(finishedIntent(s, now));
        }

        if (s.status == SessionStatus::waiting) {
            const std::optional<Date> sessionPhaseStart = phaseStart(s);
            // A turn that starts and ends between two ticks shows only as a later phase start.
            const bool cameBack =
                sessionPhaseStart && t.spellPhaseStart && *sessionPhaseStart > *t.spellPhaseStart;
            // Starts a new spell. If the spell began with phase start 100 and the session now
            // shows 160, it came back in between, and the wait is timed and reported afresh.
            if (!prev || prev->status != SessionStatus::waiting || !t.waitingSince || cameBack) {
                // The earlier of the two, so a phase start ahead of now cannot make the elapsed
                // time negative.
                t.waitingSince = s.phaseSince ? std::min(now, *s.phaseSince) : now;
                t.waitingNotified = false;
                t.spellPhaseStart = sessionPhaseStart;
            }
            if (!t.waitingNotified) {
                const double elapsed = now.timeIntervalSince(*t.waitingSince);
                if (elapsed >= rules.waitingThreshold) {
                    // Set before the settings are consulted: a spell that crosses the threshold
                    // while muted stays silent after unmuting.
                    t.waitingNotified = true;
                    if (rules.notifyOnWaiting && !muted) {
                        intents.push_back(waitingIntent(s, elapsed, now));
                    }
                }
            }
        } else {
            t.waitingSince.reset();
            t.waitingNotified = false;
            t.spellPhaseStart.reset();
        }

        t.status = s.status;
        // Through the entry already found: every tick visits every session, and its id is
        // hashed once.
        if (prev) {
            found->second = t;
        } else {
            tracks_.emplace(s.id, t);
        }
    }
    return intents;
}

}  // namespace corvane
