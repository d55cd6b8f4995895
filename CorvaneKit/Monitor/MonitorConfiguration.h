#pragma once
// The session monitor's start-up settings, built by the application.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CorvaneKit/Monitor/WatchedRoot.h"
#include "CorvaneKit/Status/StatusPolicy.h"

namespace corvane {

struct MonitorConfiguration {
    // The intervals, in seconds, the application runs with.
    static constexpr double standardTickInterval = 1.0;
    static constexpr double standardProcessScanInterval = 3.0;
    static constexpr double standardEmitInterval = 0.4;
    static constexpr double standardPersistInterval = 20.0;

    // The application's settings over these roots and index, process scanning on.
    static MonitorConfiguration standard(std::vector<WatchedRoot> roots,
                                         std::optional<std::string> indexURL) {
        return {std::move(roots),     std::move(indexURL),         StatusPolicy::standard(),
                standardTickInterval, standardProcessScanInterval, true,
                standardEmitInterval, standardPersistInterval};
    }

    // Replaced by SessionMonitor::updateRoots.
    std::vector<WatchedRoot> roots;
    // The path of index.plist; absent means no index is ever read or written.
    std::optional<std::string> indexURL;
    StatusPolicy statusPolicy;
    // Seconds between ticks; the first tick comes one interval after the start.
    double tickInterval;
    // Least seconds between two process scans.
    double processScanInterval;
    // Off: the process list is never read and every scan counts as failed.
    bool processScanningEnabled;
    // Least seconds between two routine updates.
    double emitInterval;
    // Least seconds between two routine index saves.
    double persistInterval;
};

}  // namespace corvane
