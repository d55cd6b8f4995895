/*
 * Pairs each agent's running processes with its sessions, greedily and folder by folder. The
 * records are first split by agent; then, within one working folder, the newest process picks
 * first from the sessions ordered by latest activity. The claimed flags and the result run
 * parallel to the records, so one index addresses all three. The caller keeps everAlive between
 * calls: claims add to it, and the last pass for each agent reads it to tell a dead session from
 * an unknown one.
 */
#include "CorvaneKit/Monitor/ProcessMatcher.h"

#include <algorithm>
#include <array>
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
    // With the slack of 120 seconds, a process started at second 1000 accepts a session last
    // active at second 880, but not one at 879.
    return *session.lastActivityAt >= process.startedAt->addingSeconds(-ProcessMatcher::startSlack);
}

bool worksIn(const SessionRecord& session, const std::string& folder) {
    return session.launchCwd == folder || session.cwd == folder;
}

}  // namespace

std::vector<SessionLiveness> ProcessMatcher::match(std::span<const SessionRecord* const> records,
                                                   std::span<const AgentProcess> processes,
                                                   bool scanSucceeded,
                                                   std::unordered_set<std::string>& everAlive) {
    // Entries start as unknown without a process, and sub-agents keep that because they never
    // enter sessionsOf.
    std::vector<SessionLiveness> result(records.size());
    std::vector<bool> claimed(records.size(), false);
    // The sessions of each agent, in one pass over the records.
    std::array<std::vector<std::size_t>, allCases<AgentKind>().size()> sessionsOf;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (!records[i]->isSubagent)
            sessionsOf[static_cast<std::size_t>(records[i]->agent)].push_back(i);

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

        const std::vector<std::size_t>& sessions = sessionsOf[static_cast<std::size_t>(kind)];

        for (auto& [folder, group] : candidatesByFolder) {
            std::vector<std::size_t> groupSessions;
            // A session whose launch folder and current folder differ can turn up in two groups;
            // the claimed flag keeps the second group from taking it again.
            for (std::size_t i : sessions)
                if (!claimed[i] && worksIn(*records[i], folder)) groupSessions.push_back(i);
            // Both sorts are stable, so sessions or processes with equal or missing times keep the
            // order in which the caller gave them.
            std::stable_sort(groupSessions.begin(), groupSessions.end(), [&](auto a, auto b) {
                return activityOrPast(records[a]) > activityOrPast(records[b]);
            });
            std::stable_sort(group.begin(), group.end(),
                             [](auto a, auto b) { return startOrPast(a) > startOrPast(b); });
            for (const AgentProcess* process : group) {
                const auto found =
                    std::find_if(groupSessions.begin(), groupSessions.end(),
                                 [&](std::size_t i) { return mayClaim(*process, *records[i]); });
                // The loop goes on because an older process has an earlier limit and may accept a
                // session that this one had to refuse.
                if (found == groupSessions.end()) continue;
                claimed[*found] = true;
                result[*found] = {Liveness::alive, process->pid};
                everAlive.insert(records[*found]->id);
                // Erasing keeps the rest in order, so the next process is offered the next most
                // recent session. It comes last because it invalidates the iterator.
                groupSessions.erase(found);
            }
        }

        // Only a session seen alive before can be dead.
        if (!scanSucceeded || !deadAllowed || everAlive.empty()) continue;
        for (std::size_t i : sessions)
            if (!claimed[i] && everAlive.contains(records[i]->id)) result[i] = {Liveness::dead, {}};
    }
    return result;
}

}  // namespace corvane
