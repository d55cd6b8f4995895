#include "CorvaneKit/Linux/FileWatcher.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "CorvaneKit/Linux/BatchPacer.h"
#include "CorvaneKit/Monitor/LogTree.h"

namespace corvane {

namespace {

// One mask for every watch: the kernel keeps a single watch per folder, so a folder that is both
// inside a tree and above a missing root must carry what both roles need.
constexpr std::uint32_t watchMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF |
                                    IN_EXCL_UNLINK | IN_ONLYDIR;

// Bounds one turn on the queue, so that a flood of events cannot starve the monitor's other work.
constexpr int maxReadsPerWake = 16;
constexpr int maxArmAttempts = 8;

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string parentFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool isWithin(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) &&
                              (folder.back() == '/' || path[folder.size()] == '/'));
}

std::chrono::steady_clock::duration latencySpan(double seconds) {
    const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 60.0) : 0.0;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(clamped));
}

}  // namespace

// One inotify instance with its watches; lives from start() to stop(). Queued Asio handlers hold
// it weakly, so none of them reaches it once the watcher has let it go.
class FileWatcher::Stream : public std::enable_shared_from_this<Stream> {
public:
    Stream(SerialQueue& queue, double latency, Handler handler, RescanHandler rescanHandler,
           std::optional<std::size_t> watchLimit, const std::vector<std::string>& paths)
        : descriptor_(queue.context()),
          queue_(queue),
          pacer_(latencySpan(latency)),
          handler_(std::move(handler)),
          rescanHandler_(std::move(rescanHandler)),
          watchLimit_(watchLimit) {
        for (const auto& path : paths) {
            if (path.empty()) continue;
            const bool known = std::any_of(roots_.begin(), roots_.end(),
                                           [&](const Root& root) { return root.path == path; });
            if (!known) roots_.push_back({path});
        }
    }

    bool open();
    void begin();
    void end();
    std::vector<std::string> retryRefused();
    bool hasRefused() const { return !refused_.empty(); }

private:
    struct Watch {
        int wd;
        bool inTree;  // reports its files; otherwise it only waits for a missing root
    };
    struct Root {
        std::string path;
        int wd = -1;          // the root's own watch
        int ancestorWd = -1;  // while the root is missing: the nearest folder above it
    };
    using WatchTable = std::map<std::string, Watch>;

    // Watches
    int addWatch(const std::string& folder, bool inTree, bool followLinks);
    void forget(int wd);
    void removeWatchesWithin(const std::string& folder);
    void releaseAncestor(Root& root);
    void watchTree(const std::string& folder, bool report);
    void walkTree(const std::string& folder, bool report);
    void armRoot(Root& root, bool report);
    void armOrphanedRoots();
    const Root* rootContaining(const std::string& path) const;

    // Events
    void waitForEvents();
    void readEvents();
    // False when the instance was replaced and the rest of the buffer refers to old watches.
    bool handle(const inotify_event& event, std::string_view name);
    void handleFolderEntry(int wd, const std::string& folder, bool inTree, std::uint32_t mask,
                           std::string_view name);
    void recoverFromOverflow();

    // Batches
    void report(std::string path);
    void requestRescan(const std::string& root);
    void scheduleDelivery();
    void deliver();

    asio::posix::stream_descriptor descriptor_;
    SerialQueue& queue_;
    BatchPacer pacer_;
    Handler handler_;
    RescanHandler rescanHandler_;
    std::optional<std::size_t> watchLimit_;

    std::vector<Root> roots_;
    WatchTable byPath_;
    std::unordered_map<int, WatchTable::iterator> byWd_;
    // Folders refused a watch for want of watches, tried again at the owner's request.
    std::set<std::string> refused_;

    std::vector<std::string> pendingPaths_;
    std::unordered_set<std::string> pendingSet_;
    std::vector<std::string> pendingRescans_;
    SerialQueue::Timer deliveryTimer_;
    bool deliveryScheduled_ = false;
    bool ended_ = false;

    std::array<char, 64 * 1024> buffer_{};
};

// Replaces any previous instance, but only once a new one exists.
bool FileWatcher::Stream::open() {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return false;
    std::error_code error;
    descriptor_.close(error);
    descriptor_.assign(fd, error);
    if (error) {
        ::close(fd);
        return false;
    }
    return true;
}

void FileWatcher::Stream::begin() {
    for (auto& root : roots_) armRoot(root, false);
    waitForEvents();
    // Rescans asked for while setting up reach the owner after start() has returned.
    queue_.async([weak = weak_from_this()] {
        if (auto self = weak.lock(); self && !self->ended_) self->scheduleDelivery();
    });
}

void FileWatcher::Stream::end() {
    ended_ = true;
    deliveryTimer_.cancel();
    std::error_code ignored;
    descriptor_.close(ignored);
}

// Returns the watch descriptor, or minus errno.
int FileWatcher::Stream::addWatch(const std::string& folder, bool inTree, bool followLinks) {
    const bool limited = watchLimit_ && byWd_.size() >= *watchLimit_ && !byPath_.contains(folder);
    const int wd = limited ? -1
                           : inotify_add_watch(descriptor_.native_handle(), folder.c_str(),
                                               watchMask | (followLinks ? 0 : IN_DONT_FOLLOW));
    if (wd < 0) {
        const int error = limited ? ENOSPC : errno;
        if (error == ENOSPC || error == ENOMEM) refused_.insert(folder);
        return -error;
    }
    // The kernel answers with the existing descriptor for a folder it already watches; a folder
    // that moved keeps its descriptor and takes its new path here.
    if (auto known = byWd_.find(wd); known != byWd_.end() && known->second->first != folder) {
        inTree = inTree || known->second->second.inTree;
        byPath_.erase(known->second);
        byWd_.erase(known);
    }
    auto [entry, inserted] = byPath_.try_emplace(folder, Watch{wd, inTree});
    if (!inserted) {
        if (entry->second.wd != wd) byWd_.erase(entry->second.wd);
        entry->second.wd = wd;
        entry->second.inTree = entry->second.inTree || inTree;
    }
    byWd_[wd] = entry;
    return wd;
}

void FileWatcher::Stream::forget(int wd) {
    auto found = byWd_.find(wd);
    if (found == byWd_.end()) return;
    byPath_.erase(found->second);
    byWd_.erase(found);
    for (auto& root : roots_) {
        if (root.wd == wd) root.wd = -1;
        if (root.ancestorWd == wd) root.ancestorWd = -1;
    }
}

// Drops the watches of a folder and everything below it (the folder moved away, or is gone).
void FileWatcher::Stream::removeWatchesWithin(const std::string& folder) {
    std::vector<int> removed;
    for (auto it = byPath_.lower_bound(folder);
         it != byPath_.end() && it->first.starts_with(folder); ++it) {
        if (isWithin(it->first, folder)) removed.push_back(it->second.wd);
    }
    for (const int wd : removed) {
        inotify_rm_watch(descriptor_.native_handle(), wd);
        forget(wd);
    }
}

void FileWatcher::Stream::releaseAncestor(Root& root) {
    const int wd = std::exchange(root.ancestorWd, -1);
    if (wd < 0) return;
    const bool shared = std::any_of(roots_.begin(), roots_.end(),
                                    [wd](const Root& other) { return other.ancestorWd == wd; });
    auto found = byWd_.find(wd);
    if (shared || found == byWd_.end() || found->second->second.inTree) return;
    inotify_rm_watch(descriptor_.native_handle(), wd);
    forget(wd);
}

void FileWatcher::Stream::watchTree(const std::string& folder, bool report) {
    if (addWatch(folder, true, false) >= 0) walkTree(folder, report);
}

// Each folder is watched before it is listed, so a file created in it meanwhile is not missed.
void FileWatcher::Stream::walkTree(const std::string& folder, bool report) {
    LogTree::walk(
        folder, [this](const std::string& sub) { return addWatch(sub, true, false) >= 0; },
        [this, report](const std::string& file) {
            if (report) this->report(file);
        });
}

void FileWatcher::Stream::armRoot(Root& root, bool report) {
    for (int attempt = 0; attempt < maxArmAttempts; ++attempt) {
        if (isFolder(root.path)) {
            const int wd = addWatch(root.path, true, true);
            if (wd == -ENOENT || wd == -ENOTDIR) continue;  // gone again since the look
            if (wd < 0) return;
            root.wd = wd;
            releaseAncestor(root);
            walkTree(root.path, report);
            return;
        }
        // Missing: wait for it in the nearest folder above it that exists.
        std::string ancestor = parentFolder(root.path);
        while (!isFolder(ancestor) && ancestor != "/" && ancestor != ".") {
            ancestor = parentFolder(ancestor);
        }
        const int wd = addWatch(ancestor, false, true);
        if (wd == -ENOENT || wd == -ENOTDIR) continue;
        if (wd < 0) return;
        if (root.ancestorWd != wd) releaseAncestor(root);
        root.ancestorWd = wd;
        // The next folder down may have appeared between the look and the watch.
        const auto next = root.path.find('/', ancestor.size() + 1);
        if (!isFolder(root.path.substr(0, next))) return;
    }
}

void FileWatcher::Stream::armOrphanedRoots() {
    for (auto& root : roots_) {
        if (root.wd < 0 && root.ancestorWd < 0) armRoot(root, true);
    }
}

std::vector<std::string> FileWatcher::Stream::retryRefused() {
    std::vector<std::string> affected;
    const auto note = [&](const std::string& root) {
        if (std::find(affected.begin(), affected.end(), root) == affected.end())
            affected.push_back(root);
    };
    const auto folders = std::exchange(refused_, {});
    for (const auto& folder : folders) {
        for (const auto& root : roots_)
            if (isWithin(folder, root.path) || isWithin(root.path, folder)) note(root.path);
    }
    // Roots first: a refused root, or the folder above a missing one, is armed again as a whole.
    armOrphanedRoots();
    for (const auto& folder : folders) {
        const Root* root = rootContaining(folder);
        if (root && root->wd >= 0 && !byPath_.contains(folder) && isFolder(folder))
            watchTree(folder, false);
    }
    return affected;
}

const FileWatcher::Stream::Root* FileWatcher::Stream::rootContaining(
    const std::string& path) const {
    for (const auto& root : roots_) {
        if (isWithin(path, root.path)) return &root;
    }
    return nullptr;
}

void FileWatcher::Stream::waitForEvents() {
    descriptor_.async_wait(asio::posix::stream_descriptor::wait_read,
                           [weak = weak_from_this()](const std::error_code& error) {
                               auto self = weak.lock();
                               if (!self || self->ended_ || error) return;
                               self->readEvents();
                               if (!self->ended_) self->waitForEvents();
                           });
}

void FileWatcher::Stream::readEvents() {
    for (int reads = 0; reads < maxReadsPerWake && !ended_; ++reads) {
        const ssize_t length = ::read(descriptor_.native_handle(), buffer_.data(), buffer_.size());
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) break;
        const auto end = static_cast<std::size_t>(length);
        bool current = true;
        for (std::size_t offset = 0; current && offset + sizeof(inotify_event) <= end;) {
            inotify_event event;
            std::memcpy(&event, buffer_.data() + offset, sizeof event);
            const std::size_t nameStart = offset + sizeof event;
            if (event.len > end - nameStart) break;
            const char* name = buffer_.data() + nameStart;
            current = handle(event, std::string_view(name, strnlen(name, event.len)));
            offset = nameStart + event.len;
        }
        if (!current) break;
    }
    scheduleDelivery();
}

bool FileWatcher::Stream::handle(const inotify_event& event, std::string_view name) {
    if (event.mask & IN_Q_OVERFLOW) {
        recoverFromOverflow();
        return false;
    }
    auto found = byWd_.find(event.wd);
    if (found == byWd_.end()) return true;  // a watch already dropped
    const std::string folder = found->second->first;
    const bool inTree = found->second->second.inTree;

    if (event.mask & IN_IGNORED) {  // the folder is gone, or its file system went away
        forget(event.wd);
        armOrphanedRoots();
    } else if (event.mask & IN_MOVE_SELF) {
        // The watch follows the folder to a place where its path no longer holds. Below a root
        // the parent's move event deals with it; a root or a folder above one is watched afresh.
        const bool holdsRoot = std::any_of(roots_.begin(), roots_.end(), [&](const Root& root) {
            return root.wd == event.wd || root.ancestorWd == event.wd;
        });
        if (holdsRoot) {
            removeWatchesWithin(folder);
            armOrphanedRoots();
        }
    } else if (!name.empty()) {
        handleFolderEntry(event.wd, folder, inTree, event.mask, name);
    }
    return true;
}

void FileWatcher::Stream::handleFolderEntry(int wd, const std::string& folder, bool inTree,
                                            std::uint32_t mask, std::string_view name) {
    std::string path = LogTree::childPath(folder, name);
    if (!(mask & IN_ISDIR)) {
        if (inTree && !LogTree::isHidden(name)) report(std::move(path));
        return;
    }
    if (mask & (IN_CREATE | IN_MOVED_TO)) {
        for (auto& root : roots_) {
            if (root.ancestorWd == wd && isWithin(root.path, path)) armRoot(root, true);
        }
        if (inTree && !LogTree::skipsFolder(name)) watchTree(path, true);
    } else if ((mask & IN_MOVED_FROM) && inTree) {
        removeWatchesWithin(path);
        armOrphanedRoots();
    }
    // A deleted folder's own watch ends with IN_IGNORED.
}

// Events were lost, so the watches may no longer match the folders: start over on a new instance
// (closing the old one drops its watches without a flood of removal events) and ask the owner to
// walk every root.
void FileWatcher::Stream::recoverFromOverflow() {
    for (const auto& root : roots_) requestRescan(root.path);
    if (!open()) {
        // Without a new instance the old one carries on, with whatever watches still hold.
        if (!descriptor_.is_open()) end();
        return;
    }
    byPath_.clear();
    byWd_.clear();
    refused_.clear();
    for (auto& root : roots_) {
        root.wd = -1;
        root.ancestorWd = -1;
        armRoot(root, false);
    }
}

void FileWatcher::Stream::report(std::string path) {
    if (pendingSet_.insert(path).second) pendingPaths_.push_back(std::move(path));
}

void FileWatcher::Stream::requestRescan(const std::string& root) {
    if (std::find(pendingRescans_.begin(), pendingRescans_.end(), root) == pendingRescans_.end()) {
        pendingRescans_.push_back(root);
    }
}

void FileWatcher::Stream::scheduleDelivery() {
    if (ended_ || deliveryScheduled_ || (pendingPaths_.empty() && pendingRescans_.empty())) return;
    const auto now = std::chrono::steady_clock::now();
    const auto due = pacer_.dueTime(now);
    if (due <= now) {
        deliver();
        return;
    }
    deliveryScheduled_ = true;
    deliveryTimer_ = queue_.after(due - now, [weak = weak_from_this()] {
        if (auto self = weak.lock(); self && !self->ended_) self->deliver();
    });
}

void FileWatcher::Stream::deliver() {
    deliveryScheduled_ = false;
    if (pendingPaths_.empty() && pendingRescans_.empty()) return;
    pacer_.delivered(std::chrono::steady_clock::now());
    auto paths = std::exchange(pendingPaths_, {});
    auto rescans = std::exchange(pendingRescans_, {});
    pendingSet_.clear();
    // A handler may stop the watcher: every caller holds the stream, and `ended_` says so.
    if (!paths.empty() && handler_) handler_(std::move(paths));
    for (const auto& root : rescans) {
        if (ended_) return;
        if (rescanHandler_) rescanHandler_(root);
    }
}

FileWatcher::FileWatcher(std::vector<std::string> paths, SerialQueue& queue, double latency,
                         Handler handler, RescanHandler rescanHandler,
                         std::optional<std::size_t> watchLimit)
    : paths_(std::move(paths)),
      queue_(queue),
      latency_(latency),
      handler_(std::move(handler)),
      rescanHandler_(std::move(rescanHandler)),
      watchLimit_(watchLimit) {}

bool FileWatcher::start() {
    if (stream_ || paths_.empty()) return false;
    auto stream =
        std::make_shared<Stream>(queue_, latency_, handler_, rescanHandler_, watchLimit_, paths_);
    if (!stream->open()) return false;
    stream->begin();
    stream_ = std::move(stream);
    return true;
}

void FileWatcher::stop() {
    if (!stream_) return;
    stream_->end();
    stream_.reset();
}

std::vector<std::string> FileWatcher::retryRefusedWatches() {
    return stream_ ? stream_->retryRefused() : std::vector<std::string>{};
}

bool FileWatcher::hasRefusedWatches() const { return stream_ && stream_->hasRefused(); }

}  // namespace corvane
