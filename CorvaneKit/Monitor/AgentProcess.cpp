/*
 * Tells auxiliary agent processes from those that can own a session, and hashes a process over the
 * same fields that its equality compares, so equal processes get equal hashes.
 */
#include "CorvaneKit/Monitor/AgentProcess.h"

#include <algorithm>

namespace corvane {

bool AgentProcess::isServer() const {
    // An unknown working directory is treated like the root folder: neither names a project.
    if (!workingDirectory || *workingDirectory == "/") return true;
    // argv[0] names the program, so a subcommand there does not count.
    return arguments.size() > 1 &&
           std::any_of(arguments.begin() + 1, arguments.end(), [](const std::string& a) {
               return std::find(serverSubcommands.begin(), serverSubcommands.end(), a) !=
                      serverSubcommands.end();
           });
}

}  // namespace corvane

namespace {

// The result depends on the order of the calls, so swapping two arguments normally changes the
// hash.
void combine(std::size_t& seed, std::size_t h) {
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
std::size_t hashOptional(const std::optional<T>& v) {
    // An absent value still mixes in a fixed number, so each optional field takes its own step.
    return v ? std::hash<T>()(*v) : 0x51ed270b;
}

}  // namespace

std::size_t std::hash<corvane::AgentProcess>::operator()(
    const corvane::AgentProcess& p) const noexcept {
    std::size_t seed = std::hash<std::int32_t>()(p.pid);
    combine(seed, std::hash<std::int32_t>()(p.parentPID));
    combine(seed, std::hash<int>()(static_cast<int>(p.agent)));
    combine(seed, std::hash<std::string>()(p.executablePath));
    for (const auto& a : p.arguments) combine(seed, std::hash<std::string>()(a));
    combine(seed, p.arguments.size());
    combine(seed, hashOptional(p.workingDirectory));
    combine(seed, hashOptional(p.startedAt));
    combine(seed, hashOptional(p.ttyName));
    return seed;
}
