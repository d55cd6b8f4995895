#pragma once
// The sessions the screenshot and capture modes show: six live sessions of the present moment and
// a generated month of finished ones, all relative to a given `now` in the current time zone.
// Pure: no Qt, no monitor, no log files; only `snapshots` writes, and only the summaries.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CorvaneKit/Model/AgentKind.h"
#include "CorvaneKit/Model/RecordParts.h"
#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvaneKit/Model/SessionStatus.h"
#include "CorvaneKit/Model/TokenUsage.h"
#include "CorvaneKit/Support/Date.h"

namespace corvane::DemoData {

// The demo user's home, the root of every demo path.
inline constexpr std::string_view home = "/home/demo";

// One live session.
struct Spec {
    std::string id;
    AgentKind agent = AgentKind::claude;
    std::string project;
    std::string title;
    SessionStatus status = SessionStatus::working;
    std::optional<std::string> detail;
    std::string model;
    double startedMinutesAgo = 0;
    double lastActivityMinutesAgo = 0;
    double phaseMinutesAgo = 0;
    double cost = 0;
    TokenUsage tokens;
    std::optional<std::string> branch;
    std::int64_t subagents = 0;
    // Empty means the agent's default list.
    std::vector<FileChange> files;
    std::string prompt;
    // Absent means the default last message.
    std::optional<std::string> lastMessage;
};

using ProjectTitles = std::vector<std::pair<std::string, std::string>>;

// The six live sessions: waiting, working, working, done, errored, done.
const std::vector<Spec>& specs();
// Each agent's share of a day's spend, in agent order.
const std::vector<std::pair<AgentKind, double>>& agentShares();
// The (project, title) pairs the history cycles through, per agent.
const ProjectTitles& historyProjects(AgentKind agent);

// The default changed files of an agent's session in `project`.
std::vector<FileChange> files(AgentKind agent, const std::string& project);

// Day key -> the day's total demo spend, for the 29 days before `now`.
std::map<std::string, double> dailySpend(Date now);

// A fixed, UUID-shaped lower-case id for `n`.
std::string demoID(std::uint64_t n);

// The finished sessions of the 29 days before today: day 1 first, day 29 last.
std::vector<SessionSnapshot> history(Date now);

// The live sessions in spec order, then the history. With a folder, the finished live sessions'
// summaries are written there (replacing earlier ones) and their paths set; one that cannot be
// written is left without.
std::vector<SessionSnapshot> snapshots(Date now,
                                       const std::optional<std::filesystem::path>& summaryFolder);

}  // namespace corvane::DemoData
