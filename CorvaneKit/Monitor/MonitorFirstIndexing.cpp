// The first indexing. Claude Code and Codex logs and Gemini chats that the monitor knows nothing
// of yet are parsed into fresh records on worker threads; all state stays with the queue, which
// takes every result in enumeration order, exactly where a one-by-one read would have applied it,
// and reads every other log itself. Logs of one session go to one worker, in order.

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <variant>

#include "CorvaneKit/Monitor/MonitorCore.h"

namespace corvane {

namespace {

// Fewer fresh logs than this are not worth the threads.
constexpr std::size_t minimumParallelLogs = 8;
constexpr unsigned maximumWorkers = 14;
// How far, in logs, the workers may run ahead of the queue, which bounds the results held.
constexpr std::size_t lookAheadPerWorker = 16;

// Every log read whole or line by line into its own record; the prompt history, which feeds many
// records, stays on the queue.
bool readsOnWorker(LogSource::Kind kind) { return kind != LogSource::Kind::antigravityHistory; }

// What a worker read of one log.
using Reading = std::variant<LineLogReader::Outcome, ChatFileReader::Outcome>;

// Nothing when the log could not be read.
std::optional<Reading> read(const LogSource& source, const SessionRecord* existing,
                            const LineLogReader::CursorLookup& cursorOf,
                            SessionLogParsers& parsers) {
    if (source.kind == LogSource::Kind::geminiChat) {
        const auto info = ChatFileReader::readableInfo(source.path);
        if (!info) return std::nullopt;
        if (auto chat = ChatFileReader::read(source, existing, *info, parsers))
            return std::move(*chat);
        return std::nullopt;
    }
    if (auto lines = LineLogReader::read(source, existing, cursorOf, parsers))
        return std::move(*lines);
    return std::nullopt;
}

// The results that the workers hand to the queue, one slot per log.
class FirstIndexingWork {
public:
    FirstIndexingWork(const std::vector<LogSource>& sources,
                      std::vector<std::vector<std::size_t>> groups, std::size_t lookAhead)
        : sources_(sources),
          groups_(std::move(groups)),
          results_(sources.size()),
          ready_(sources.size(), false),
          lookAhead_(lookAhead) {}

    void work(SessionLogParsers& parsers) {
        for (;;) {
            const std::size_t group = nextGroup_.fetch_add(1);
            if (group >= groups_.size()) return;
            const std::vector<std::size_t>& members = groups_[group];
            {
                std::unique_lock lock(mutex_);
                aheadOfQueue_.wait(
                    lock, [&] { return cancelled_ || members.front() < taken_ + lookAhead_; });
                if (cancelled_) return;
            }
            readGroup(members, parsers);
        }
    }

    // Waits for the result of log `index`; nothing when the log could not be read.
    std::optional<Reading> take(std::size_t index) {
        std::unique_lock lock(mutex_);
        resultReady_.wait(lock, [&] { return ready_[index]; });
        taken_ = index + 1;
        aheadOfQueue_.notify_all();
        return std::move(results_[index]);
    }

    void cancel() {
        {
            const std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        aheadOfQueue_.notify_all();
    }

private:
    void readGroup(const std::vector<std::size_t>& members, SessionLogParsers& parsers) {
        // What the queue would know of this session when it reached each of its logs.
        std::optional<SessionRecord> record;
        std::unordered_map<std::string, FileCursor> cursors;
        const LineLogReader::CursorLookup cursorOf =
            [&cursors](const std::string& path) -> std::optional<FileCursor> {
            const auto found = cursors.find(path);
            if (found == cursors.end()) return std::nullopt;
            return found->second;
        };
        for (std::size_t i = 0; i < members.size(); ++i) {
            const LogSource& source = sources_[members[i]];
            std::optional<Reading> outcome;
            if (!isCancelled())
                outcome = read(source, record ? &*record : nullptr, cursorOf, parsers);
            if (auto* lines = outcome ? std::get_if<LineLogReader::Outcome>(&*outcome) : nullptr) {
                cursors.insert_or_assign(source.path, lines->cursor);
                if (lines->record && i + 1 < members.size()) record = *lines->record;
            } else if (outcome && i + 1 < members.size()) {
                record = std::get<ChatFileReader::Outcome>(*outcome).record;
            }
            {
                const std::lock_guard lock(mutex_);
                results_[members[i]] = std::move(outcome);
                ready_[members[i]] = true;
            }
            resultReady_.notify_all();
        }
    }

    bool isCancelled() {
        const std::lock_guard lock(mutex_);
        return cancelled_;
    }

    const std::vector<LogSource>& sources_;
    const std::vector<std::vector<std::size_t>> groups_;
    std::atomic<std::size_t> nextGroup_{0};

    std::mutex mutex_;
    std::condition_variable resultReady_;
    std::condition_variable aheadOfQueue_;
    std::vector<std::optional<Reading>> results_;
    std::vector<bool> ready_;
    std::size_t taken_ = 0;
    const std::size_t lookAhead_;
    bool cancelled_ = false;
};

// Worker threads, each with its own parsers, over one FirstIndexingWork; cancelled and joined
// when the pool goes, however the indexing ends.
class WorkerPool {
public:
    WorkerPool(const std::vector<LogSource>& sources, std::vector<std::vector<std::size_t>> groups,
               unsigned count, const PricingTable& pricing,
               const std::shared_ptr<const Clock>& clock)
        : work_(sources, std::move(groups), lookAheadPerWorker * count) {
        parsers_.reserve(count);
        for (unsigned i = 0; i < count; ++i) parsers_.emplace_back(pricing, clock);
        for (SessionLogParsers& parsers : parsers_)
            threads_.emplace_back([this, &parsers] { work_.work(parsers); });
    }
    ~WorkerPool() {
        work_.cancel();
        threads_.clear();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    std::optional<Reading> take(std::size_t index) { return work_.take(index); }

private:
    FirstIndexingWork work_;
    std::vector<SessionLogParsers> parsers_;
    std::vector<std::jthread> threads_;
};

}  // namespace

bool MonitorCore::indexFirstTime(const std::vector<LogSource>& sources) {
    // Sessions that have no record yet and none of whose logs has a cursor: their reading
    // depends on nothing but their own files, so they go to the workers, each session's logs to
    // one worker in order. Everything else is read here, in its turn.
    std::unordered_map<std::string, std::size_t> groupOfRecord;
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t k = 0; k < sources.size(); ++k) {
        const LogSource& source = sources[k];
        if (!readsOnWorker(source.kind) || !source.recordID || !source.sessionID) continue;
        if (sessions_.contains(*source.recordID)) continue;
        const auto [group, added] = groupOfRecord.try_emplace(*source.recordID, groups.size());
        if (added) groups.emplace_back();
        groups[group->second].push_back(k);
    }
    std::erase_if(groups, [&](const std::vector<std::size_t>& members) {
        return std::any_of(members.begin(), members.end(),
                           [&](std::size_t k) { return cursors_.contains(sources[k].path); });
    });
    std::vector<bool> onWorker(sources.size(), false);
    std::size_t parallelLogs = 0;
    for (const auto& members : groups) {
        for (std::size_t k : members) onWorker[k] = true;
        parallelLogs += members.size();
    }

    std::optional<WorkerPool> pool;
    if (parallelLogs >= minimumParallelLogs) {
        const unsigned hardware = std::max(2u, std::thread::hardware_concurrency());
        const unsigned count =
            std::min({maximumWorkers, hardware - 1, static_cast<unsigned>(groups.size())});
        pool.emplace(sources, std::move(groups), count, pricing_, clock_);
    } else {
        onWorker.assign(sources.size(), false);
    }

    for (std::size_t k = 0; k < sources.size(); ++k) {
        // The workers finish the logs they are reading and stop.
        if (stopRequested.load(std::memory_order_relaxed)) return false;
        const LogSource& source = sources[k];
        knownSources_.insert_or_assign(source.path, source);
        if (onWorker[k]) {
            if (auto reading = pool->take(k)) {
                if (auto* lines = std::get_if<LineLogReader::Outcome>(&*reading)) {
                    applyLinesOutcome(source, std::move(*lines));
                } else {
                    applyChatOutcome(source,
                                     std::get<ChatFileReader::Outcome>(std::move(*reading)));
                }
            }
        } else {
            ingest(source);
        }
        reportProgress(k + 1);
    }
    return true;
}

}  // namespace corvane
