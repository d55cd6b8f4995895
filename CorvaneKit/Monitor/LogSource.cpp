/*
 * Turns a path into a log source by looking at its text alone, without opening the file. classify
 * cuts the path into parts and sends .jsonl names through an ordered chain of tests, where the
 * first match wins and the agent of the watched root settles names that fit several kinds. Session
 * logs then get their ids from the file stem or the folder above, and the record id is built from
 * agent and session id. enumerate applies the same decision to the paths a folder walk hands it.
 */
#include "CorvaneKit/Monitor/LogSource.h"

#include <algorithm>
#include <functional>

#include "CorvaneKit/Monitor/LogTree.h"
#include "CorvaneKit/Support/HashCombine.h"

namespace corvane {

namespace {

// Works byte by byte on A to Z only, whatever the locale, so the bytes of a UTF-8 name outside
// ASCII pass through unchanged.
std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    return result;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Empty pieces are dropped, so "/a//b/" gives "a" and "b". The pieces are views into `text` and
// must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further separator the end is the text's size, so the last piece is taken and
        // `start` moves past the size, which ends the loop.
        const auto end = std::min(text.find(separator, start), text.size());
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// The parts of a path that classification looks at, as a file URL would split it.
struct PathParts {
    std::vector<std::string_view> components;
    std::string_view name;
    std::string_view stem;
    std::string extension;  // lower-cased
    std::string_view parent;

    // Every view here points into `path`; only the extension is a copy. An empty path leaves all
    // parts empty and so matches no kind.
    explicit PathParts(std::string_view path) : components(split(path, '/')) {
        if (components.empty()) return;
        name = components.back();
        if (components.size() >= 2) parent = components[components.size() - 2];
        // A leading dot starts a hidden name, not an extension.
        const auto dot = name.rfind('.');
        stem = name;
        // "a.b.JSONL" gives the stem "a.b" and the extension "jsonl"; ".jsonl" keeps its whole
        // name as the stem and has no extension.
        if (dot != std::string_view::npos && dot > 0) {
            extension = asciiLowercased(name.substr(dot + 1));
            stem = name.substr(0, dot);
        }
    }

    bool hasComponent(std::string_view wanted) const {
        return std::find(components.begin(), components.end(), wanted) != components.end();
    }
};

LogSource sessionSource(LogSource::Kind kind, std::string_view path, std::string sessionID,
                        std::optional<std::string> parentSessionID = std::nullopt) {
    LogSource source;
    source.kind = kind;
    source.path = std::string(path);
    // Must come before the move below, which would leave the session id unusable for building the
    // key.
    source.recordID = LogSource::recordIDFor(LogSource::agentOf(kind), sessionID);
    source.sessionID = std::move(sessionID);
    source.parentSessionID = std::move(parentSessionID);
    return source;
}

std::optional<LogSource> classifyJSONL(std::string_view path, const PathParts& parts,
                                       std::optional<AgentKind> rootAgent) {
    if (parts.name == "history.jsonl") {
        const bool antigravity =
            std::any_of(parts.components.begin(), parts.components.end(), [](std::string_view c) {
                return asciiLowercased(c).find("antigravity") != std::string::npos;
            });
        if (!antigravity && rootAgent != AgentKind::gemini) return std::nullopt;
        // Both ids stay absent, so LineLogReader::read returns nothing for this source.
        LogSource source;
        source.kind = LogSource::Kind::antigravityHistory;
        source.path = std::string(path);
        return source;
    }
    const auto rollout = [&] {
        return sessionSource(LogSource::Kind::codexRollout, path,
                             LogSource::codexSessionID(parts.stem));
    };
    // Tested before the root's agent, so a rollout is recognised under any root, even a Gemini
    // one.
    if (parts.name.starts_with("rollout-")) return rollout();
    if (rootAgent == AgentKind::gemini) return std::nullopt;
    if (rootAgent == AgentKind::codex) return rollout();

    if (parts.parent == "subagents") {
        // The sub-agent's log lies in <parent session>/subagents/.
        const auto& components = parts.components;
        // For "/p/S/subagents/a.jsonl" the third component from the end is "S", giving the session
        // id "S/a" and the parent "S". The prefix keeps equally named logs of different sessions
        // apart.
        const std::string_view parentID =
            components.size() >= 3 ? components[components.size() - 3] : std::string_view();
        if (parentID.empty()) return std::nullopt;
        return sessionSource(LogSource::Kind::claudeSubagent, path,
                             std::string(parentID) + "/" + std::string(parts.stem),
                             std::string(parentID));
    }
    // Without a root agent, a .claude folder in the path or a UUID as the stem must vouch for the
    // file.
    if (!rootAgent && !parts.hasComponent(".claude") && !LogSource::looksLikeUUID(parts.stem)) {
        return std::nullopt;
    }
    // Comes after the sub-agent case, so a log directly in a subagents folder is accepted even
    // below one of these folders.
    if (parts.hasComponent("tool-results") || parts.hasComponent("memory")) return std::nullopt;
    return sessionSource(LogSource::Kind::claudeSession, path, std::string(parts.stem));
}

}  // namespace

AgentKind LogSource::agentOf(Kind kind) {
    switch (kind) {
        case Kind::claudeSession:
        case Kind::claudeSubagent:
            return AgentKind::claude;
        case Kind::codexRollout:
            return AgentKind::codex;
        case Kind::geminiChat:
        case Kind::antigravityHistory:
            return AgentKind::gemini;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new kind is left out.
    return AgentKind::claude;
}

bool LogSource::isSkippedFolderName(std::string_view name) {
    return std::find(skippedFolderNames.begin(), skippedFolderNames.end(), name) !=
           skippedFolderNames.end();
}

std::optional<LogSource> LogSource::classify(std::string_view path,
                                             std::optional<AgentKind> rootAgent) {
    const PathParts parts(path);
    if (parts.extension == "jsonl") return classifyJSONL(path, parts, rootAgent);
    // The root's agent is not consulted here: folder, prefix and extension decide alone.
    if (parts.extension == "json" && parts.parent == "chats" &&
        parts.name.starts_with("session-")) {
        return sessionSource(Kind::geminiChat, path, std::string(parts.stem));
    }
    return std::nullopt;
}

std::vector<LogSource> LogSource::enumerate(const WatchedRoot& root) {
    std::vector<LogSource> sources;
    if (!root.isEnabled || !root.exists()) return sources;
    LogTree::walk(
        root.expandedPath(), [](const std::string&) { return true; },
        [&](const std::string& path) {
            // The root's agent goes along, so the same file can be classified differently under
            // another root.
            if (auto source = classify(path, root.agent)) sources.push_back(std::move(*source));
        });
    return sources;
}

std::string LogSource::recordIDFor(AgentKind agent, std::string_view sessionID) {
    std::string id(rawValue(agent));
    id += ':';
    id += sessionID;
    return id;
}

std::string LogSource::codexSessionID(std::string_view stem) {
    const auto pieces = split(stem, '-');
    // A UUID holds four hyphens and so spans five pieces.
    // "rollout-7-01234567-89ab-cdef-0123-456789abcdef" splits into seven, and the last five are
    // joined again and checked. The count test keeps `end() - 5` within the vector.
    if (pieces.size() > 4) {
        std::string tail;
        for (auto it = pieces.end() - 5; it != pieces.end(); ++it) {
            if (!tail.empty()) tail += '-';
            tail += *it;
        }
        if (looksLikeUUID(tail)) return tail;
    }
    return std::string(stem);
}

bool LogSource::looksLikeUUID(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, 13, 18 and 23: 32 digits
        // and 4 hyphens make 36.
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace ? text[i] != '-' : !isHexDigit(text[i])) return false;
    }
    return true;
}

}  // namespace corvane

// Covers the same five fields that equality compares; a field added to one but left out of
// equality would let equal sources hash differently.
std::size_t std::hash<corvane::LogSource>::operator()(
    const corvane::LogSource& source) const noexcept {
    const std::hash<std::string> text;
    std::size_t seed = static_cast<std::size_t>(source.kind);
    corvane::hashCombine(seed, text(source.path));
    for (const auto* id : {&source.recordID, &source.sessionID, &source.parentSessionID}) {
        // An absent id still takes its turn with 0, so the ids after it keep their place in the
        // sequence.
        corvane::hashCombine(seed, *id ? text(**id) : 0);
    }
    return seed;
}
