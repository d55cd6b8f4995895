#pragma once
// Watches folder trees with inotify and hands the paths of changed files to a handler on the
// monitor's queue, in batches: the first change after a quiet period at once, later ones gathered
// for `latency` seconds. New folders are watched as they appear; a root that is removed is watched
// again once it is back. It skips the folders that log discovery skips, and nothing else about
// logs concerns it.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CorvaneKit/Support/SerialQueue.h"

namespace corvane {

class FileWatcher {
public:
    // The changed files of one batch (created, written, moved in or out, deleted), each once.
    using Handler = std::function<void(std::vector<std::string> paths)>;
    // A root whose changes may have gone unreported (the event queue overflowed): its owner
    // should walk it again.
    using RescanHandler = std::function<void(const std::string& root)>;

    // Creates nothing in the system yet. `queue` must outlive the watcher. `watchLimit` caps the
    // watches it holds, as the system's limit (fs.inotify.max_user_watches) would; for tests.
    FileWatcher(std::vector<std::string> paths, SerialQueue& queue, double latency, Handler handler,
                RescanHandler rescanHandler = {},
                std::optional<std::size_t> watchLimit = std::nullopt);
    ~FileWatcher() { stop(); }
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // start(), stop() and the destructor run on `queue`, where the handlers are called.
    // False, with nothing changed, when already running, without paths, or when inotify refuses.
    bool start();
    // Harmless when not running; no handler is called afterwards.
    void stop();
    bool isRunning() const { return stream_ != nullptr; }

    // Folders whose watch was refused (more folders than the watch limit) are tried again; the
    // roots that held any, whose changes went unreported meanwhile, are returned for their owner
    // to walk.
    std::vector<std::string> retryRefusedWatches();
    // Whether some folder is still unwatched for want of watches.
    bool hasRefusedWatches() const;

    const std::vector<std::string>& paths() const { return paths_; }

private:
    class Stream;

    std::vector<std::string> paths_;
    SerialQueue& queue_;
    double latency_;
    Handler handler_;
    RescanHandler rescanHandler_;
    std::optional<std::size_t> watchLimit_;
    std::shared_ptr<Stream> stream_;
};

}  // namespace corvane
