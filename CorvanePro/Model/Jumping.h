#pragma once
// What the application model asks of the jump service, so that the model can be built over a
// stand-in; JumpServiceJumping puts the real service behind it. Answers come on the main thread.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvaneKit/Monitor/AgentProcess.h"
#include "CorvanePro/Services/Jump/HostApplication.h"
#include "CorvanePro/Services/Jump/JumpOutcome.h"

namespace corvane {

class JumpService;

class Jumping {
public:
    virtual ~Jumping() = default;

    // Brings forward the place where the session runs; `rememberedID` names the application
    // remembered as its host.
    virtual void jump(const SessionSnapshot& snapshot, const std::optional<AgentProcess>& process,
                      const std::optional<QString>& rememberedID,
                      std::function<void(const JumpOutcome&)> done) = 0;
    // The identifier of the application hosting the process; empty when there is none.
    virtual void hostIdentifier(const HostProcessKey& key,
                                std::function<void(const QString& identifier)> done) = 0;
};

class JumpServiceJumping final : public Jumping {
public:
    // Over the jump service of this desktop.
    JumpServiceJumping();
    ~JumpServiceJumping() override;

    void jump(const SessionSnapshot& snapshot, const std::optional<AgentProcess>& process,
              const std::optional<QString>& rememberedID,
              std::function<void(const JumpOutcome&)> done) override;
    void hostIdentifier(const HostProcessKey& key,
                        std::function<void(const QString& identifier)> done) override;

private:
    std::unique_ptr<JumpService> service_;
};

}  // namespace corvane
