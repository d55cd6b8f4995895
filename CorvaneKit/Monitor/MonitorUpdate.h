#pragma once
// The monitor's one message to the application, and how far its first indexing has come.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvaneKit/Monitor/AgentProcess.h"
#include "CorvaneKit/Notifications/NotificationIntent.h"

namespace corvane {

struct IndexingProgress {
    std::int64_t filesDone = 0;
    std::int64_t filesTotal = 0;
    bool isComplete = false;

    // filesDone / filesTotal; without files 1 once complete, else 0.
    double fraction() const;

    bool operator==(const IndexingProgress&) const = default;
};

struct MonitorUpdate {
    // Every current snapshot, in no particular order.
    std::vector<SessionSnapshot> sessions;
    // Made since the previous full update, in the order made.
    std::vector<NotificationIntent> notifications;
    // Sessions that finished since the previous full update, in the order they were queued.
    std::vector<SessionSnapshot> finished;
    IndexingProgress progress;
    // The latest process list.
    std::vector<AgentProcess> processes;
    // False only for the progress-only updates of the first indexing, whose lists are empty: the
    // receiver then applies the progress alone.
    bool includesSessions = true;

    bool operator==(const MonitorUpdate&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::IndexingProgress> {
    std::size_t operator()(const corvane::IndexingProgress& progress) const noexcept;
};
