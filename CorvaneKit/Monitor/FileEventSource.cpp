/*
 * Adapts the inotify watcher to the interface the monitor uses. The factory returns a function
 * that builds a new source on every call, and the source forwards each operation to the watcher it
 * owns. Building and starting are separate calls, so the caller can see from start() whether
 * anything is watched.
 */
#include "CorvaneKit/Monitor/FileEventSource.h"

#include "CorvaneKit/Linux/FileWatcher.h"

namespace corvane {

namespace {

class InotifyEventSource final : public FileEventSource {
public:
    InotifyEventSource(std::vector<std::string> paths, SerialQueue& queue, double latency,
                       Handler handler, RescanHandler rescanHandler,
                       std::optional<std::size_t> watchLimit)
        : watcher_(std::move(paths), queue, latency, std::move(handler), std::move(rescanHandler),
                   watchLimit) {}

    bool start() override { return watcher_.start(); }
    void stop() override { watcher_.stop(); }
    bool isRunning() const override { return watcher_.isRunning(); }
    // The base class answers that no watch was refused, so without this override and the next one
    // the monitor would not learn of unwatched folders.
    std::vector<std::string> retryRefusedWatches() override {
        return watcher_.retryRefusedWatches();
    }
    bool hasRefusedWatches() const override { return watcher_.hasRefusedWatches(); }

private:
    // Held by value, so the watcher is destroyed together with its source.
    FileWatcher watcher_;
};

}  // namespace

FileEventSourceFactory inotifyEventSources(std::optional<std::size_t> watchLimit) {
    // The limit is captured by value because the returned function outlives this call. The queue
    // is passed on by reference.
    return [watchLimit](std::vector<std::string> paths, SerialQueue& queue, double latency,
                        FileEventSource::Handler handler,
                        FileEventSource::RescanHandler rescanHandler) {
        return std::make_unique<InotifyEventSource>(std::move(paths), queue, latency,
                                                    std::move(handler), std::move(rescanHandler),
                                                    watchLimit);
    };
}

}  // namespace corvane
