/*
 * Forwards the model's jump requests to a JumpService that the adapter owns, and reduces its host
 * lookup to the identifier the model remembers.
 */
#include "CorvanePro/Model/Jumping.h"

#include <utility>

#include "CorvanePro/Services/Jump/JumpService.h"

namespace corvane {

JumpServiceJumping::JumpServiceJumping() : service_(std::make_unique<JumpService>()) {}

// Defined here because the header only forward-declares JumpService, and unique_ptr needs the
// complete type to delete it.
JumpServiceJumping::~JumpServiceJumping() = default;

void JumpServiceJumping::jump(const SessionSnapshot& snapshot,
                              const std::optional<AgentProcess>& process,
                              const std::optional<QString>& rememberedID,
                              std::function<void(const JumpOutcome&)> done) {
    service_->jump(snapshot, process, rememberedID, std::move(done));
}

void JumpServiceJumping::hostIdentifier(const HostProcessKey& key,
                                        std::function<void(const QString& identifier)> done) {
    service_->hostApplication(key,
                              [done = std::move(done)](const std::optional<HostApplication>& host) {
                                  // A null QString stands for no host, so the receiver tests
                                  // isEmpty().
                                  done(host ? host->identifier : QString());
                              });
}

}  // namespace corvane
