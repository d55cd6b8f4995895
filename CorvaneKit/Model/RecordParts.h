#pragma once
// The small values a session record is built from: the phase of the current turn, tool calls
// awaiting their results, changed files and the usage last recorded for one model message.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "CorvaneKit/Model/SessionStatus.h"
#include "CorvaneKit/Model/TokenUsage.h"
#include "CorvaneKit/Support/Date.h"
#include "CorvaneKit/Support/PropertyValue.h"
#include "CorvaneKit/Support/RawValue.h"

namespace corvane {

// Where the agent stands in its current turn, as the log parsers derive it.
enum class ActivityPhase {
    unknown,
    awaitingModel,
    streaming,
    toolRunning,
    askingUser,
    turnEnded,
    interrupted,
    apiError,
};

template <>
struct EnumCases<ActivityPhase> {
    static constexpr std::array<std::pair<ActivityPhase, std::string_view>, 8> cases{{
        {ActivityPhase::unknown, "unknown"},
        {ActivityPhase::awaitingModel, "awaitingModel"},
        {ActivityPhase::streaming, "streaming"},
        {ActivityPhase::toolRunning, "toolRunning"},
        {ActivityPhase::askingUser, "askingUser"},
        {ActivityPhase::turnEnded, "turnEnded"},
        {ActivityPhase::interrupted, "interrupted"},
        {ActivityPhase::apiError, "apiError"},
    }};
};

// A tool call whose result has not come back yet.
struct PendingTool {
    std::string id;
    std::string name;
    // The timestamp of the line that made the call, when it had one.
    std::optional<Date> since;

    bool operator==(const PendingTool&) const = default;

    PropertyValue encode() const;
    static PendingTool decode(const PropertyValue& value);
};

// One file the agent changed; a record holds at most one entry per path.
struct FileChange {
    enum class Kind { created, edited, deleted };

    // Trimmed and never empty.
    std::string path;
    Kind kind = Kind::edited;
    std::int64_t edits = 1;

    const std::string& id() const { return path; }

    bool operator==(const FileChange&) const = default;

    PropertyValue encode() const;
    static FileChange decode(const PropertyValue& value);
};

template <>
struct EnumCases<FileChange::Kind> {
    static constexpr std::array<std::pair<FileChange::Kind, std::string_view>, 3> cases{{
        {FileChange::Kind::created, "created"},
        {FileChange::Kind::edited, "edited"},
        {FileChange::Kind::deleted, "deleted"},
    }};
};

// The usage last reported for one model message, kept in a record's de-duplication window.
struct MessageUsage {
    std::string id;
    std::string model;
    // Day key of the message's timestamp, such as 2025-01-31.
    std::string day;
    PriceTier tier = PriceTier::standard;
    TokenUsage usage;

    bool operator==(const MessageUsage&) const = default;

    PropertyValue encode() const;
    static MessageUsage decode(const PropertyValue& value);
};

// Where a log stands towards history copied in from another session: a Codex fork or sub-agent
// replaying its parent's rollout, a Claude Code branch starting with its parent's messages. The
// copy is the parent's work and counts for the parent only.
struct CopiedHistory {
    // Codex: the session that the log's first session metadata names.
    std::optional<std::string> sessionId;
    // Codex: reading a copied section now.
    bool copying = false;
    // Codex: the log's latest own time when the section began.
    std::optional<Date> sectionBegan;
    // Codex: the time of the section's first timestamped line.
    std::optional<Date> firstCopiedAt;
    // Claude Code: the latest time of a line marked as copied.
    std::optional<Date> lastCopiedAt;

    bool operator==(const CopiedHistory&) const = default;

    PropertyValue encode() const;
    static CopiedHistory decode(const PropertyValue& value);
};

// How a finished session ended, kept so that it stays finished across a restart, when nothing is
// known of its agent process any more, until its log grows again.
struct RecordedFinish {
    FinishReason reason = FinishReason::processExited;
    std::optional<std::string> detail;

    bool operator==(const RecordedFinish&) const = default;

    PropertyValue encode() const;
    static RecordedFinish decode(const PropertyValue& value);
};

}  // namespace corvane

template <>
struct std::hash<corvane::PendingTool> {
    std::size_t operator()(const corvane::PendingTool& tool) const noexcept;
};

template <>
struct std::hash<corvane::FileChange> {
    std::size_t operator()(const corvane::FileChange& change) const noexcept;
};

template <>
struct std::hash<corvane::MessageUsage> {
    std::size_t operator()(const corvane::MessageUsage& message) const noexcept;
};
