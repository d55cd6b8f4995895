/*
 * Turns one fixed conversation into JSON records and appends them to a single log file in two
 * steps, writeStart and then writeTurnEnd. Both go through append, which derives the file's place
 * from projectsRoot, projectPath and sessionID, so the halves meet in one file only while those
 * fields stay unchanged. The second half answers the tool call that the first leaves open, so
 * writeStart has to come first. baseRecord and assistantRecord supply the fields the records
 * share. expectedCost restates the token counts of both halves as sums and has to change with
 * them.
 */
#include "CorvaneKit/GoldenPath/GoldenPathScript.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "CorvaneKit/Model/TokenUsage.h"
#include "CorvaneKit/Support/FileDescriptor.h"
#include "CorvaneKit/Support/InternetDateTime.h"
#include "CorvaneKit/Support/JSONWriter.h"
#include "CorvaneKit/Support/PathComponents.h"
#include "CorvaneKit/Support/RandomUUID.h"
#include "CorvaneKit/Support/UnicodeText.h"

namespace corvane {
namespace {

using nlohmann::json;

// Every user-perceived character that does not begin with a letter or a number becomes one "-".
std::string dashedPath(std::string_view path) {
    std::string result;
    result.reserve(path.size());
    while (!path.empty()) {
        // Stepping by whole characters rather than bytes copies a multi-byte letter intact and
        // gives a multi-byte symbol a single dash. Neighbouring separators are not merged:
        // "/srv/my.app" becomes "-srv-my-app" and "/a/.b" becomes "-a--b".
        const std::size_t length = graphemePrefixLength(path, 1);
        const std::string_view character = path.substr(0, length);
        if (startsWithLetter(character) || startsWithNumber(character)) {
            result += character;
        } else {
            result += '-';
        }
        path.remove_prefix(length);
    }
    return result;
}

// cacheCreation is the total of the two ephemeral counts, which split it by cache lifetime;
// callers must keep the three consistent, as in 18000 = 18000 + 0.
json usage(std::int64_t input, std::int64_t output, std::int64_t cacheCreation,
           std::int64_t cacheRead, std::int64_t ephemeral5m, std::int64_t ephemeral1h) {
    return {
        {"input_tokens", input},
        {"output_tokens", output},
        {"cache_creation_input_tokens", cacheCreation},
        {"cache_read_input_tokens", cacheRead},
        {"cache_creation",
         {{"ephemeral_5m_input_tokens", ephemeral5m}, {"ephemeral_1h_input_tokens", ephemeral1h}}},
        {"service_tier", "standard"},
    };
}

// toolUseID must equal the "id" of an earlier tool_use block, since that is the only link between
// a call and its result.
json toolResult(const char* toolUseID, const char* content) {
    return {{"role", "user"},
            {"content",
             json::array(
                 {{{"type", "tool_result"}, {"tool_use_id", toolUseID}, {"content", content}}})}};
}

// Reads errno, so it has to be called directly after the failed system call, before anything else
// can overwrite the value.
[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(what, path,
                                            std::error_code(errno, std::generic_category()));
}

// A single write may accept only part of the buffer, so the loop resumes after the bytes already
// taken; a call interrupted by a signal is repeated. An error after a partial write leaves those
// bytes in the file.
void writeAll(int fd, const std::string& buffer, const std::filesystem::path& path) {
    std::size_t written = 0;
    while (written < buffer.size()) {
        const ssize_t n = ::write(fd, buffer.data() + written, buffer.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwFileError("Could not write the session log", path);
        }
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string GoldenPathScript::recordID() const { return "claude:" + sessionID; }

std::string GoldenPathScript::projectName() const {
    return std::string(lastComponent(projectPath));
}

std::filesystem::path GoldenPathScript::projectDirectory() const {
    // An absolute right-hand operand would replace projectsRoot altogether; dashedPath turns the
    // leading slash into a dash, so the result stays below the root.
    return projectsRoot / dashedPath(projectPath);
}

std::filesystem::path GoldenPathScript::fileURL() const {
    return projectDirectory() / (sessionID + ".jsonl");
}

AgentProcess GoldenPathScript::process(Date startedAt) const {
    return AgentProcess{
        .pid = 424242,
        .parentPID = 1,
        .agent = AgentKind::claude,
        .executablePath = "/usr/local/bin/claude",
        .arguments = {"claude"},
        .workingDirectory = projectPath,
        .startedAt = startedAt,
        .ttyName = std::nullopt,
    };
}

// Each call draws a new uuid, so building the same half twice for the same date still gives
// distinct records.
json GoldenPathScript::baseRecord(const char* type, Date date) const {
    return {
        {"type", type},
        {"sessionId", sessionID},
        {"cwd", projectPath},
        {"gitBranch", "main"},
        {"timestamp", internetDateTime(date, true)},
        {"uuid", randomUUIDString()},
        {"isSidechain", false},
    };
}

json GoldenPathScript::assistantRecord(Date date, const char* requestID, const char* messageID,
                                       const char* stopReason, json content, json usage) const {
    json record = baseRecord("assistant", date);
    record["requestId"] = requestID;
    record["message"] = {
        {"id", messageID},           {"type", "message"},
        {"role", "assistant"},       {"model", model},
        {"stop_reason", stopReason}, {"content", std::move(content)},
        {"usage", std::move(usage)},
    };
    return record;
}

std::vector<json> GoldenPathScript::startLines(Date at) const {
    json prompt = baseRecord("user", at);
    prompt["message"] = {{"role", "user"},
                         {"content", "Add a dark mode toggle to the settings screen"}};

    json content = json::array({
        {{"type", "text"}, {"text", "I'll look at the settings screen first."}},
        {{"type", "tool_use"},
         {"id", "toolu_golden_1"},
         {"name", "Bash"},
         {"input", {{"command", "ls Sources"}}}},
    });
    // Stop reason "tool_use" and the unanswered toolu_golden_1 leave the turn open until
    // turnEndLines supplies the result.
    return {std::move(prompt),
            assistantRecord(at.addingSeconds(2), "req_golden_1", "msg_golden_1", "tool_use",
                            std::move(content), usage(1200, 340, 18000, 0, 18000, 0))};
}

std::vector<json> GoldenPathScript::turnEndLines(Date at) const {
    json listing = baseRecord("user", at);
    listing["message"] = toolResult("toolu_golden_1", "App.swift\nSettingsView.swift");

    json edit = json::array({{
        {"type", "tool_use"},
        {"id", "toolu_golden_2"},
        {"name", "Edit"},
        {"input",
         {{"file_path", projectPath + "/Sources/SettingsView.swift"},
          {"old_string", "Form {"},
          {"new_string", "Form {\n    Toggle(\"Dark mode\", isOn: $darkMode)"}}},
    }});

    json edited = baseRecord("user", at.addingSeconds(2));
    edited["message"] = toolResult("toolu_golden_2", "The file was updated.");

    json answer = json::array({{
        {"type", "text"},
        {"text",
         "Added a Dark mode toggle to SettingsView. Want me to persist it with AppStorage?"},
    }});

    // The duration is a constant, not computed from the timestamps; the two agree when this half
    // starts 6 s after the first, as its last records are stamped 3 s after its own start.
    json turnDuration = baseRecord("system", at.addingSeconds(3));
    turnDuration["subtype"] = "turn_duration";
    turnDuration["durationMs"] = 9000;
    turnDuration["isMeta"] = true;

    // Pushed in log order, with each result after its call and timestamps that never go back. The
    // cache reads build on earlier writes: 18000 from the first message, then 18000 + 1500 =
    // 19500.
    std::vector<json> lines;
    lines.push_back(std::move(listing));
    lines.push_back(assistantRecord(at.addingSeconds(1), "req_golden_2", "msg_golden_2", "tool_use",
                                    std::move(edit), usage(900, 220, 1500, 18000, 1500, 0)));
    lines.push_back(std::move(edited));
    lines.push_back(assistantRecord(at.addingSeconds(3), "req_golden_3", "msg_golden_3", "end_turn",
                                    std::move(answer), usage(400, 180, 600, 19500, 600, 0)));
    lines.push_back(std::move(turnDuration));
    return lines;
}

void GoldenPathScript::append(const std::vector<json>& lines) const {
    std::filesystem::create_directories(projectDirectory());

    // All records are serialised before the file is opened, so an exception from JSONWriter cannot
    // leave half a batch in the log; the folder may already have been created by then.
    std::string buffer;
    for (const json& line : lines) {
        buffer += JSONWriter::compact(line);
        buffer += '\n';
    }

    const std::filesystem::path file = fileURL();
    if (std::filesystem::exists(file)) {
        FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
        if (fd.get() < 0) throwFileError("Could not open the session log", file);
        // The file opens at offset 0, so without this seek the second half would overwrite the
        // first.
        if (::lseek(fd.get(), 0, SEEK_END) < 0)
            throwFileError("Could not seek in the session log", file);
        writeAll(fd.get(), buffer, file);
    } else {
        FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (fd.get() < 0) throwFileError("Could not create the session log", file);
        writeAll(fd.get(), buffer, file);
    }
}

void GoldenPathScript::writeStart(Date at) const { append(startLines(at)); }

void GoldenPathScript::writeTurnEnd(Date at) const { append(turnEndLines(at)); }

// Input is 1200 + 900 + 400 = 2500, output 340 + 220 + 180 = 740, cache creation 18000 + 1500 +
// 600 = 20100 and cache reads 0 + 18000 + 19500 = 37500. Changing a usage call in startLines or
// turnEndLines means changing these sums too.
double GoldenPathScript::expectedCost(const PricingTable& pricing, std::string_view model) {
    // The sums of the three assistant messages' usage.
    const TokenUsage turn(2500, 740, 20100, 0, 37500, 0, 0);
    return pricing.cost(turn, model, PriceTier::standard).value_or(0);
}

}  // namespace corvane
