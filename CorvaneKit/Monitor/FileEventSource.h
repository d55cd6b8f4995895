#pragma once
// What the monitor needs of a file-system watcher over its root folders, so that tests can stand
// in for inotify. The default source is the inotify FileWatcher.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CorvaneKit/Support/SerialQueue.h"

namespace corvane {

class FileEventSource {
public:
    // One batch of changed file paths, delivered on the monitor's queue.
    using Handler = std::function<void(std::vector<std::string> paths)>;
    // A root whose changes may have gone unreported (the kernel's event queue overflowed).
    using RescanHandler = std::function<void(const std::string& root)>;

    virtual ~FileEventSource() = default;
    // False when nothing could be watched; the monitor tries again later.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Tries again the folders whose watch the system refused (more folders than its watch limit);
    // returns the roots that held any, whose changes went unreported meanwhile.
    virtual std::vector<std::string> retryRefusedWatches() { return {}; }
    // Whether some folder is still unwatched for want of watches.
    virtual bool hasRefusedWatches() const { return false; }
};

// Creates a source over `paths` that delivers on `queue`, coalescing for `latency` seconds.
using FileEventSourceFactory = std::function<std::unique_ptr<FileEventSource>(
    std::vector<std::string> paths, SerialQueue& queue, double latency,
    FileEventSource::Handler handler, FileEventSource::RescanHandler rescanHandler)>;

// The inotify watcher; `watchLimit` stands in for the system's limit in tests.
FileEventSourceFactory inotifyEventSources(std::optional<std::size_t> watchLimit = std::nullopt);

}  // namespace corvane
