/*
 * Moves blocking engine calls off the calling thread: each request becomes a closure for a pool,
 * and its result travels back as a call queued to answers_. Both public methods go through run(),
 * so they share one queue and one way of answering.
 */
#include "CorvanePro/Services/Jump/JumpService.h"

namespace corvane {

JumpService::JumpService(std::shared_ptr<const JumpEngine> engine) : engine_(std::move(engine)) {
    // With a single thread, requests run one after another in the order they were made.
    worker_.setMaxThreadCount(1);
}

JumpService::~JumpService() {
    // Clearing comes first; otherwise the wait would also run through every request still queued.
    worker_.clear();
    worker_.waitForDone();
}

template <class Result>
void JumpService::run(std::function<Result()> work, std::function<void(const Result&)> done) {
    worker_.start([this, work = std::move(work), done = std::move(done)]() mutable {
        Result result = work();
        // `answers_` outlives every task: the destructor waits for the worker first, and an
        // answer queued to it is discarded with it.
        QMetaObject::invokeMethod(
            &answers_,
            [done = std::move(done), result = std::move(result)] {
                // An empty callback is allowed: the work still runs and its result is dropped.
                if (done) done(result);
            },
            Qt::QueuedConnection);
    });
}

void JumpService::jump(const SessionSnapshot& snapshot, const std::optional<AgentProcess>& process,
                       const std::optional<QString>& rememberedID,
                       std::function<void(const JumpOutcome&)> done) {
    // The arguments are captured by value, since the caller's references may be gone by the time
    // the worker gets to them.
    run<JumpOutcome>([engine = engine_, snapshot, process,
                      rememberedID] { return engine->jump(snapshot, process, rememberedID); },
                     std::move(done));
}

void JumpService::hostApplication(const HostProcessKey& key,
                                  std::function<void(const std::optional<HostApplication>&)> done) {
    run<std::optional<HostApplication>>(
        [engine = engine_, key] { return engine->hostApplication(key); }, std::move(done));
}

}  // namespace corvane
