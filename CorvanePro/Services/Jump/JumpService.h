#pragma once
// Runs jumps and host lookups on a worker thread of its own, one at a time, so that external
// commands and X round trips never hold up the interface; answers on the thread that created
// the service (the main thread). Answers still pending when the service goes are dropped.

#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvaneKit/Monitor/AgentProcess.h"
#include "CorvanePro/Services/Jump/HostApplication.h"
#include "CorvanePro/Services/Jump/JumpEngine.h"
#include "CorvanePro/Services/Jump/JumpOutcome.h"

namespace corvane {

class JumpService {
public:
    explicit JumpService(std::shared_ptr<const JumpEngine> engine = JumpEngine::forThisDesktop());
    // Waits for a jump that is running; those not yet started are dropped.
    ~JumpService();
    JumpService(const JumpService&) = delete;
    JumpService& operator=(const JumpService&) = delete;

    void jump(const SessionSnapshot& snapshot, const std::optional<AgentProcess>& process,
              const std::optional<QString>& rememberedID,
              std::function<void(const JumpOutcome&)> done);
    void hostApplication(const HostProcessKey& key,
                         std::function<void(const std::optional<HostApplication>&)> done);

    // The blocking operations. processKey() only reads /proc and suits the main thread; the
    // others talk to the display and may run commands, so the main thread uses the two above.
    const JumpEngine& engine() const { return *engine_; }

private:
    template <class Result>
    void run(std::function<Result()> work, std::function<void(const Result&)> done);

    std::shared_ptr<const JumpEngine> engine_;
    QObject answers_;  // lives on the creating thread; answers are queued to it
    QThreadPool worker_;
};

}  // namespace corvane
