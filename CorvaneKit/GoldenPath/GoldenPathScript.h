#pragma once
// Plays a Claude Code agent for the self-test: writes the session log of one short scripted turn
// (prompt, shell command, file edit, final answer) in two halves under a projects root, exactly
// as the agent would, so that the monitor and the parser see a real session.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "CorvaneKit/Monitor/AgentProcess.h"
#include "CorvaneKit/Pricing/PricingTable.h"
#include "CorvaneKit/Support/Date.h"

namespace corvane {

struct GoldenPathScript {
    // The folder that plays the agent's projects log root.
    std::filesystem::path projectsRoot;
    // The simulated agent's working directory; the "cwd" of every line.
    std::string projectPath;
    std::string sessionID;
    // The model id of every assistant message.
    std::string model;

    // The key under which the monitor stores the session.
    std::string recordID() const;
    std::string projectName() const;
    // projectsRoot / projectPath with everything but letters and numbers turned into "-".
    std::filesystem::path projectDirectory() const;
    std::filesystem::path fileURL() const;

    // The agent process the self-test pretends is running in projectPath.
    AgentProcess process(Date startedAt) const;

    // The two lines that start the turn at `at`: the prompt and a "Bash" call without result.
    std::vector<nlohmann::json> startLines(Date at) const;
    // The five lines that finish the turn, from `at` on: results, an edit, the answer, the end.
    std::vector<nlohmann::json> turnEndLines(Date at) const;

    // Appends the lines to fileURL() as JSON lines, creating its folder and the file when needed.
    // Throws std::filesystem::filesystem_error or JSONWriteError; on a JSON error nothing is
    // written.
    void append(const std::vector<nlohmann::json>& lines) const;
    void writeStart(Date at) const;
    void writeTurnEnd(Date at) const;

    // US dollars for the whole scripted turn's usage at the standard tier; 0 when the table has
    // no price for the model.
    static double expectedCost(const PricingTable& pricing, std::string_view model);

private:
    nlohmann::json baseRecord(const char* type, Date date) const;
    nlohmann::json assistantRecord(Date date, const char* requestID, const char* messageID,
                                   const char* stopReason, nlohmann::json content,
                                   nlohmann::json usage) const;
};

}  // namespace corvane
