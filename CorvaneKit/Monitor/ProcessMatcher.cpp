#include "CorvaneKit/Monitor/ProcessMatcher.h"

#include <algorithm>
#include <map>

#include "CorvaneKit/Support/RawValue.h"

namespace corvane {

namespace {

Date activityOrPast(const SessionRecord* record) {
    return record->lastActivityAt.value_or(Date::distantPast());
}

Date startOrPast(const AgentProcess* process) {
    return process->startedAt.value_or(Date::distantPast());
}

bool mayClaim(const AgentProcess& process, const SessionRecord& session) {
    if (!session.lastActivityAt) return false;
    if (!process.startedAt) return true;
    return *session.lastActivityAt >=
           process.startedAt->addingTimeInterval(-ProcessMatcher::startSlack);
}

bool worksIn(const SessionRecord& session, const std::string& folder) {
    return session.launchCwd == folder || session.cwd == folder;
}

}  // namespace

std::unordered_map<std::string, SessionLiveness> ProcessMatcher::match(
    std::span<const SessionRecord* const> records, std::span<const AgentProcess> processes,
    bool scanSucceeded, std::unordered_set<std::string>& everAlive) {
    std::unordered_map<std::string, SessionLiveness> result;
    for (const AgentKind kind : allCases<AgentKind>()) {
        bool deadAllowed = true;
        std::map<std::string, std::vector<const AgentProcess*>> candidatesByFolder;
        for (const AgentProcess& process : processes) {
            if (process.agent != kind) continue;
            if (process.isServer()) {
                // A Codex server may carry on a session whose interactive process has gone.
                if (kind == AgentKind::codex) deadAllowed = false;
                continue;
            }
            if (process.workingDirectory)
                candidatesByFolder[*process.workingDirectory].push_back(&process);
        }

        std::vector<const SessionRecord*> sessions;
        for (const SessionRecord* record : records)
            if (record->agent == kind && !record->isSubagent) sessions.push_back(record);

        std::unordered_set<std::string> claimed;
        for (auto& [folder, group] : candidatesByFolder) {
            std::vector<const SessionRecord*> groupSessions;
            for (const SessionRecord* session : sessions)
                if (!claimed.contains(session->id) && worksIn(*session, folder))
                    groupSessions.push_back(session);
            std::stable_sort(groupSessions.begin(), groupSessions.end(),
                             [](auto a, auto b) { return activityOrPast(a) > activityOrPast(b); });
            std::stable_sort(group.begin(), group.end(),
                             [](auto a, auto b) { return startOrPast(a) > startOrPast(b); });
            for (const AgentProcess* process : group) {
                const auto found =
                    std::find_if(groupSessions.begin(), groupSessions.end(),
                                 [process](auto session) { return mayClaim(*process, *session); });
                if (found == groupSessions.end()) continue;
                claimed.insert((*found)->id);
                result[(*found)->id] = {Liveness::alive, process->pid};
                groupSessions.erase(found);
            }
        }

        for (const SessionRecord* session : sessions) {
            if (result.contains(session->id)) continue;
            const bool dead = scanSucceeded && deadAllowed && everAlive.contains(session->id);
            result[session->id] = {dead ? Liveness::dead : Liveness::unknown, std::nullopt};
        }
    }
    for (const auto& [id, entry] : result)
        if (entry.liveness == Liveness::alive) everAlive.insert(id);
    return result;
}

}  // namespace corvane
