#pragma once
// The monitor's one message to the application, and how far its first indexing has come.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
    // The indexing problem while the watch limit leaves folders unwatched.
    static constexpr std::string_view watchLimitProblem =
        "There are more log folders than the system's watch limit (fs.inotify.max_user_watches): "
        "changes in some of them are found every 30 seconds, not at once.";

    // Seconds between tries to save an index whose path a folder holds.
    static constexpr double blockedIndexRetryInterval = 600;
    // The indexing problem while the index cannot be saved; `error` is an errno.
    static std::string indexSaveProblem(const std::string& indexPath, int error);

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
    // What keeps the monitor from seeing every change, in one line for the user (the watch limit
    // leaves folders unwatched); absent while nothing does. Full updates only.
    std::optional<std::string> indexingProblem;

    bool operator==(const MonitorUpdate&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::IndexingProgress> {
    std::size_t operator()(const corvane::IndexingProgress& progress) const noexcept;
};
