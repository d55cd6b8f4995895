/*
 * Answers desktop, process, command and file manager queries from values a test sets, and records
 * what was asked. The desktop layer, command runner and file manager guard their records with a
 * mutex, and their accessors return copies, so a test can read them while another thread is still
 * calling.
 */
#include "tests/CorvanePro/Support/FakeJumpDesktop.h"

namespace corvane::testing {

bool FakeDesktopLayer::hasWindowManager() const {
    std::lock_guard lock(mutex_);
    // Notes the latest calling thread, so a test can check where the desktop work ran. The read
    // accessors below leave it alone.
    thread_ = QThread::currentThread();
    return trusted;
}

std::vector<DesktopWindow> FakeDesktopLayer::windows() const {
    std::lock_guard lock(mutex_);
    thread_ = QThread::currentThread();
    return windowList;
}

bool FakeDesktopLayer::unminimize(std::uint32_t window) const {
    record(unminimized_, window);
    return true;
}

bool FakeDesktopLayer::raise(std::uint32_t window) const {
    record(raised_, window);
    return true;
}

void FakeDesktopLayer::record(std::vector<std::uint32_t>& list, std::uint32_t window) const {
    std::lock_guard lock(mutex_);
    thread_ = QThread::currentThread();
    list.push_back(window);
}

std::vector<std::uint32_t> FakeDesktopLayer::raised() const {
    std::lock_guard lock(mutex_);
    return raised_;
}

std::vector<std::uint32_t> FakeDesktopLayer::unminimized() const {
    std::lock_guard lock(mutex_);
    return unminimized_;
}

QThread* FakeDesktopLayer::callingThread() const {
    std::lock_guard lock(mutex_);
    return thread_;
}

std::vector<std::int32_t> FakeProcessTable::ancestors(std::int32_t pid, int limit) const {
    ancestorLimits.push_back(limit);
    std::vector<std::int32_t> result;
    // Climbs from parent to parent until the limit is reached or a process is not in the table. A
    // parent below 2 ends the climb and is left out: with 30 under 20 and 20 under 1, the
    // ancestors of 30 are just 20. An unknown pid gives an empty list.
    for (auto it = processes.find(pid); it != processes.end() && int(result.size()) < limit;
         it = processes.find(it->second.parent)) {
        if (it->second.parent < 2) break;
        result.push_back(it->second.parent);
    }
    return result;
}

std::optional<Date> FakeProcessTable::startTime(std::int32_t pid) const {
    const auto it = processes.find(pid);
    // An unknown pid and a known one without a start time both give nullopt; the next two lookups
    // work the same way.
    return it == processes.end() ? std::nullopt : it->second.started;
}

std::optional<QString> FakeProcessTable::ttyName(std::int32_t pid) const {
    const auto it = processes.find(pid);
    return it == processes.end() ? std::nullopt : it->second.tty;
}

std::optional<QProcessEnvironment> FakeProcessTable::environment(std::int32_t pid) const {
    const auto it = processes.find(pid);
    return it == processes.end() ? std::nullopt : it->second.environment;
}

std::optional<QByteArray> FakeCommandRunner::run(const QString& program,
                                                 const QStringList& arguments,
                                                 const QProcessEnvironment& environment) const {
    {
        // The lock covers only the recording, so the answer callback runs without it and may
        // itself look at calls().
        std::lock_guard lock(mutex_);
        calls_.push_back({program, arguments, environment});
    }
    // With no callback set, the command counts as failed, though the call is still recorded.
    return answer ? answer(program, arguments) : std::nullopt;
}

std::vector<FakeCommandRunner::Call> FakeCommandRunner::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

bool FakeFileManager::reveal(const QString& path) const {
    std::lock_guard lock(mutex_);
    // The path is recorded even when the answer is set to false.
    revealed_.append(path);
    return answers;
}

QStringList FakeFileManager::revealed() const {
    std::lock_guard lock(mutex_);
    return revealed_;
}

}  // namespace corvane::testing
