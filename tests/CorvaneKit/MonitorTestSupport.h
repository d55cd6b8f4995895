/*
 * Lets a test decide when time, processes and file events reach a SessionMonitor. MonitorHarness
 * creates the watched folders, and make() builds a monitor on the manual clock, FakeProcesses and
 * FakeEvents, with UpdateLog behind its update handler. The test can then write lines built by
 * ClaudeLines to a log, pass the path to deliver() and read the updates back. FakeEvents has a
 * source to deliver to only once one has been started. The fakes and the log lock their state,
 * because the test and the monitor's queue may use them at the same time.
 */
#pragma once
// Stand-ins and log lines for driving a SessionMonitor step by step: a process list, a file event
// source whose batches the test hands in, a record of every update, and Claude Code lines.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CorvaneKit/Monitor/SessionMonitor.h"
#include "CorvaneKit/Pricing/PricingStore.h"
#include "CorvaneKit/Support/Clock.h"
#include "CorvaneKit/Support/InternetDateTime.h"
#include "tests/TestSupport/ManualClock.h"
#include "tests/TestSupport/TemporaryFolder.h"

namespace corvane::test {

// scan() hands out a copy of the list. No value stands for a failed scan and an empty vector for a
// scan that found nothing, so the two must be kept apart. The mutex and the counter are mutable
// because scan() is const.
class FakeProcesses final : public ProcessProvider {
public:
    std::optional<std::vector<AgentProcess>> scan() const override {
        const std::lock_guard lock(mutex_);
        // Failed scans count too.
        ++calls_;
        return list_;
    }
    void set(std::vector<AgentProcess> list) {
        const std::lock_guard lock(mutex_);
        list_ = std::move(list);
    }
    // Lasts until the next set(), not just for one scan.
    void fail() {
        const std::lock_guard lock(mutex_);
        list_.reset();
    }
    int calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::vector<AgentProcess>> list_ = std::vector<AgentProcess>{};
    mutable int calls_ = 0;
};

// File event sources whose batches and rescan requests the test hands in on the monitor's queue.
class FakeEvents {
public:
    // The state sits behind a shared_ptr because the factory and its sources hold it too and may
    // outlive this object.
    FakeEvents() : shared_(std::make_shared<Shared>()) {}

    FileEventSourceFactory factory() {
        return [shared = shared_](std::vector<std::string> paths, SerialQueue& queue, double,
                                  FileEventSource::Handler handler,
                                  FileEventSource::RescanHandler rescan) {
            const std::lock_guard lock(shared->mutex);
            // Noted at creation, so a source that then fails to start is listed as well.
            shared->created.push_back(paths);
            return std::make_unique<Source>(shared, queue, std::move(handler), std::move(rescan),
                                            shared->failStarts);
        };
    }

    // Queues a batch on the monitor's queue for the running source; false without one.
    bool deliver(std::vector<std::string> paths) {
        const std::lock_guard lock(shared_->mutex);
        if (!shared_->running) return false;
        Source* source = shared_->running;
        // The handler is copied into the task, so a batch already queued does not depend on the
        // source still existing when its turn comes. The result below means queued, not handled.
        source->queue.async(
            [handler = source->handler, paths = std::move(paths)] { handler(paths); });
        return true;
    }
    // Works like deliver(), but calls the rescan handler with a single root.
    bool requestRescan(const std::string& root) {
        const std::lock_guard lock(shared_->mutex);
        if (!shared_->running) return false;
        Source* source = shared_->running;
        source->queue.async([rescan = source->rescan, root] { rescan(root); });
        return true;
    }
    // A source copies the flag when it is created, so a change affects only sources created later.
    void failStarts(bool fail) {
        const std::lock_guard lock(shared_->mutex);
        shared_->failStarts = fail;
    }
    bool isRunning() const {
        const std::lock_guard lock(shared_->mutex);
        return shared_->running != nullptr;
    }
    // The folders of every source created so far, in creation order.
    std::vector<std::vector<std::string>> created() const {
        const std::lock_guard lock(shared_->mutex);
        return shared_->created;
    }

private:
    // Declared early because Shared points to a Source and Source in turn holds the Shared.
    struct Source;
    struct Shared {
        std::mutex mutex;
        // Not owned. start() sets it, and stop(), which the destructor calls too, clears it, so
        // the pointer does not outlast its source.
        Source* running = nullptr;
        std::vector<std::vector<std::string>> created;
        bool failStarts = false;
    };
    struct Source final : FileEventSource {
        Source(std::shared_ptr<Shared> shared, SerialQueue& queue, Handler handler,
               RescanHandler rescan, bool failsToStart)
            : shared(std::move(shared)),
              queue(queue),
              handler(std::move(handler)),
              rescan(std::move(rescan)),
              failsToStart(failsToStart) {}
        ~Source() override { stop(); }
        bool start() override {
            // Leaves before touching the shared state, so a failed start does not push out a
            // source that is already running.
            if (failsToStart) return false;
            const std::lock_guard lock(shared->mutex);
            shared->running = this;
            return true;
        }
        void stop() override {
            const std::lock_guard lock(shared->mutex);
            // Clears only its own entry. If source B starts before source A is destroyed, running
            // points to B, and the stop() of A must not take B out.
            if (shared->running == this) shared->running = nullptr;
        }
        bool isRunning() const override {
            const std::lock_guard lock(shared->mutex);
            return shared->running == this;
        }
        std::shared_ptr<Shared> shared;
        // Only a reference, so the queue must outlive the source.
        SerialQueue& queue;
        Handler handler;
        RescanHandler rescan;
        bool failsToStart;
    };
    std::shared_ptr<Shared> shared_;
};

// Every update the monitor delivers, in order.
class UpdateLog {
public:
    // The lambda holds a bare pointer to this log, so the log must live as long as the monitor can
    // call the handler.
    SessionMonitor::UpdateHandler handler() {
        return [this](const MonitorUpdate& update) {
            const std::lock_guard lock(mutex_);
            updates_.push_back(update);
            // Runs with the mutex held, so the callback must use the update it is given and not
            // call this log: all(), count() or last() would try to lock the same mutex a second
            // time.
            if (onUpdate_) onUpdate_(update);
        };
    }
    // Runs on the monitor's queue with each update, after it is recorded.
    void setCallback(std::function<void(const MonitorUpdate&)> callback) {
        const std::lock_guard lock(mutex_);
        onUpdate_ = std::move(callback);
    }
    std::vector<MonitorUpdate> all() const {
        const std::lock_guard lock(mutex_);
        return updates_;
    }
    std::size_t count() const {
        const std::lock_guard lock(mutex_);
        return updates_.size();
    }
    // Needs at least one recorded update, as back() on an empty vector is undefined.
    MonitorUpdate last() const {
        const std::lock_guard lock(mutex_);
        return updates_.back();
    }
    // The updates after the first `from`.
    std::vector<MonitorUpdate> since(std::size_t from) const {
        // The argument must not exceed count(). With five updates, since(2) gives the last three;
        // a count() taken before an action and passed here gives what came after it.
        const std::lock_guard lock(mutex_);
        return {updates_.begin() + static_cast<std::ptrdiff_t>(from), updates_.end()};
    }

private:
    mutable std::mutex mutex_;
    std::vector<MonitorUpdate> updates_;
    std::function<void(const MonitorUpdate&)> onUpdate_;
};

// The result points into the given vector, so it is valid only while that vector lives unchanged.
// It is null when no id matches.
inline const SessionSnapshot* findSession(const std::vector<SessionSnapshot>& sessions,
                                          const std::string& id) {
    for (const SessionSnapshot& s : sessions)
        if (s.id == id) return &s;
    return nullptr;
}

// Claude Code log lines in the agent's own format.
struct ClaudeLines {
    static std::string time(Date date) { return internetDateTime(date, true); }

    static std::string user(const std::string& sessionId, const std::string& cwd, Date at,
                            const std::string& text) {
        // The parts go into the JSON unescaped, so a quote or backslash in the text must come in
        // already escaped. The closing newline makes the result one complete log line, so results
        // can simply be joined with +.
        return R"({"type":"user","isSidechain":false,"cwd":")" + cwd + R"(","sessionId":")" +
               sessionId + R"(","gitBranch":"main","timestamp":")" + time(at) +
               R"(","message":{"role":"user","content":")" + text + "\"}}\n";
    }
    // An assistant message with text; "end_turn" ends the turn, no stop reason streams.
    static std::string assistant(Date at, const std::string& messageID, const std::string& text,
                                 const std::string& stopReason, int input, int output,
                                 const std::string& model = "claude-opus-4-6") {
        // An empty reason becomes the bare JSON null; another value becomes a quoted string.
        const std::string stop = stopReason.empty() ? "null" : "\"" + stopReason + "\"";
        return R"({"type":"assistant","isSidechain":false,"timestamp":")" + time(at) +
               R"(","message":{"id":")" + messageID + R"(","role":"assistant","model":")" + model +
               R"(","content":[{"type":"text","text":")" + text + R"("}],"stop_reason":)" + stop +
               R"(,"usage":{"input_tokens":)" + std::to_string(input) + R"(,"output_tokens":)" +
               std::to_string(output) + "}}}\n";
    }
    // An assistant message that calls a tool editing `file`.
    static std::string edit(Date at, const std::string& messageID, const std::string& toolID,
                            const std::string& file, int input, int output) {
        // The stop reason is tool_use and not end_turn, so this line does not end the turn.
        return R"({"type":"assistant","isSidechain":false,"timestamp":")" + time(at) +
               R"(","message":{"id":")" + messageID +
               R"(","role":"assistant","model":"claude-opus-4-6","content":[{"type":"tool_use","id":")" +
               toolID + R"(","name":"Edit","input":{"file_path":")" + file +
               R"("}}],"stop_reason":"tool_use","usage":{"input_tokens":)" + std::to_string(input) +
               R"(,"output_tokens":)" + std::to_string(output) + "}}}\n";
    }
    // A whole short turn: prompt, answer, end of turn.
    static std::string turn(const std::string& sessionId, const std::string& cwd, Date at,
                            const std::string& messageID) {
        // The answer comes 2 s after the prompt and reports 100 input and 20 output tokens.
        return user(sessionId, cwd, at, "Fix the build") +
               assistant(at.addingSeconds(2), messageID, "Done.", "end_turn", 100, 20);
    }
};

inline void appendTo(const std::string& path, const std::string& content) {
    // Append mode creates a missing file but not a missing folder. The stream closes within this
    // statement, so the text is written before the caller goes on to announce the change.
    std::ofstream(path, std::ios::binary | std::ios::app) << content;
}

inline StatusPolicy defaultPolicy() { return StatusPolicy::standard(); }

inline PricingTable bundledPricing() { return PricingStore::bundledDefaults(); }

// Finish and waiting notices on, a waiting threshold of 180 s and no mute.
inline NotificationRules defaultRules() { return {true, true, 180, std::nullopt}; }

// Polls `condition` until it holds or `seconds` pass; for the live tests over real inotify.
inline bool eventually(const std::function<bool()>& condition, double seconds = 10) {
    // Measured on the steady clock, so a change of the system time does not move the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look, so a condition that came true during the final sleep counts, and a timeout of
    // 0 still checks once.
    return condition();
}

// A monitor over a temporary home with a manual clock, a fake process list and fake file events.
// The tick interval is very long, so only tickNow() ticks.
class MonitorHarness {
public:
    TemporaryFolder home;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date(1'750'000'000.0));
    std::shared_ptr<FakeProcesses> processes = std::make_shared<FakeProcesses>();
    FakeEvents events;
    UpdateLog updates;
    // Watch the folders through inotify instead of the fake events, with at most `watchLimit`
    // watches when given.
    bool liveEvents = false;
    std::optional<std::size_t> watchLimit;

    std::string claudeRoot() const { return home.path(".claude/projects"); }
    std::string codexRoot() const { return home.path(".codex/sessions"); }
    std::string archiveRoot() const { return home.path(".codex/archived_sessions"); }
    std::string geminiRoot() const { return home.path(".gemini/tmp"); }
    std::string historyRoot() const { return home.path(".gemini/antigravity-cli"); }
    std::string indexPath() const { return home.path("support/index.plist"); }

    std::vector<WatchedRoot> defaultRoots() const {
        // None of these folders contains another, so a path has at most one root here and the
        // order does not decide its agent.
        return {{claudeRoot(), AgentKind::claude, true, true},
                {codexRoot(), AgentKind::codex, true, true},
                {archiveRoot(), AgentKind::codex, true, true},
                {geminiRoot(), AgentKind::gemini, true, true},
                {historyRoot(), AgentKind::gemini, true, true}};
    }

    MonitorConfiguration configuration() const {
        // The values are matched by position, so they must stay in the field order of
        // MonitorConfiguration.
        return {defaultRoots(), indexPath(), defaultPolicy(), 1e6, 3.0, true, 0.4, 20.0};
    }

    MonitorHarness() {
        // The folders must exist before a monitor starts, as RootSet leaves missing ones out of
        // the paths to watch.
        for (const WatchedRoot& root : defaultRoots())
            std::filesystem::create_directories(root.path);
    }

    std::shared_ptr<SessionMonitor> make(std::optional<MonitorConfiguration> config = {},
                                         std::optional<NotificationRules> rules = {}) {
        auto monitor = SessionMonitor::create(
            config ? *config : configuration(), bundledPricing(), rules ? *rules : defaultRules(),
            processes, clock, liveEvents ? inotifyEventSources(watchLimit) : events.factory());
        // Set before start(), so updates from the start on are recorded. The handler points into
        // this harness, which must therefore outlive the monitor's calls to it.
        monitor->setOnUpdate(updates.handler());
        return monitor;
    }

    // Use make() instead when something has to be set on the monitor before it starts.
    std::shared_ptr<SessionMonitor> started(std::optional<MonitorConfiguration> config = {},
                                            std::optional<NotificationRules> rules = {}) {
        auto monitor = make(config, rules);
        monitor->start();
        monitor->sync();
        return monitor;
    }

    // A Claude Code session log under the claude root, in project folder `project`.
    std::string claudeLog(const std::string& project, const std::string& sessionId,
                          const std::string& content) const {
        return home.write(".claude/projects/" + project + "/" + sessionId + ".jsonl", content);
    }

    static AgentProcess claudeProcess(std::int32_t pid, const std::string& cwd,
                                      std::optional<Date> startedAt) {
        return {pid,        1,   AgentKind::claude, "/usr/bin/claude",
                {"claude"}, cwd, startedAt,         "/dev/pts/1"};
    }
};

}  // namespace corvane::test
