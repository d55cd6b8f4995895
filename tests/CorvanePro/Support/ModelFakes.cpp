#include "tests/CorvanePro/Support/ModelFakes.h"

namespace corvane::test {

MonitorFactory FakeMonitor::factory(std::shared_ptr<Calls> calls) {
    return [calls](MonitorSetup setup) -> std::unique_ptr<MonitorControl> {
        calls->setup = std::move(setup);
        return std::make_unique<FakeMonitor>(calls);
    };
}

void FakeJumping::jump(const SessionSnapshot& snapshot, const std::optional<AgentProcess>& process,
                       const std::optional<QString>& rememberedID,
                       std::function<void(const JumpOutcome&)> done) {
    jumps.push_back({snapshot.id, process, rememberedID});
    // The outcome is copied now, so changing it later does not alter an answer already queued.
    auto answer = [done = std::move(done), outcome = outcome] { done(outcome); };
    if (deferred) {
        pending_.push_back(std::move(answer));
    } else {
        answer();
    }
}

void FakeJumping::hostIdentifier(const HostProcessKey& key,
                                 std::function<void(const QString& identifier)> done) {
    lookups.push_back(key);
    auto answer = [done = std::move(done), id = hosts(key)] { done(id); };
    if (deferred) {
        pending_.push_back(std::move(answer));
    } else {
        answer();
    }
}

void FakeJumping::answerPending() {
    // The queue is moved out first because an answer may make another deferred request; that one
    // waits for the next round instead of growing the vector under the loop.
    auto answers = std::move(pending_);
    pending_.clear();
    for (auto& answer : answers) answer();
}

SessionSnapshot makeSnapshot(const std::string& sessionId, std::optional<Date> lastActivityAt,
                             SessionStatus status) {
    SessionSnapshot snapshot;
    snapshot.id = "claude:" + sessionId;
    snapshot.sessionId = sessionId;
    snapshot.projectName = "my-app";
    snapshot.projectPath = "/work/my-app";
    snapshot.title = "Fix the login form";
    snapshot.status = status;
    snapshot.startedAt = lastActivityAt;
    snapshot.lastActivityAt = lastActivityAt;
    snapshot.sourcePath = "/logs/" + sessionId + ".jsonl";
    return snapshot;
}

}  // namespace corvane::test
