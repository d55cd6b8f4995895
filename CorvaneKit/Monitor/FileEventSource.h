#pragma once
// What the monitor needs of a file-system watcher over its root folders, so that tests can stand
// in for inotify. The default source is the inotify FileWatcher.

#include <functional>
#include <memory>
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
};

// Creates a source over `paths` that delivers on `queue`, coalescing for `latency` seconds.
using FileEventSourceFactory = std::function<std::unique_ptr<FileEventSource>(
    std::vector<std::string> paths, SerialQueue& queue, double latency,
    FileEventSource::Handler handler, FileEventSource::RescanHandler rescanHandler)>;

// The inotify watcher.
FileEventSourceFactory inotifyEventSources();

}  // namespace corvane
