/*
 * Converts watched folders to JSON and back, lists the built-in folders and tests whether a folder
 * is there. encodeList writes each root through toJSON. decodeList reads each element through
 * fromJSON, which fetches its keys with member and checks them with typed. Both helpers throw
 * WatchedRootDecodeError, and decodeList turns that into an empty result, so one bad root rejects
 * the whole list.
 */
#include "CorvaneKit/Monitor/WatchedRoot.h"

#include <sys/stat.h>

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "CorvaneKit/Support/HashCombine.h"
#include "CorvaneKit/Support/HomeFolder.h"

namespace corvane {

namespace {

const nlohmann::json& member(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw WatchedRootDecodeError(std::string("missing key ") + key);
    return *it;
}

template <class T>
T typed(const nlohmann::json& value, const char* key) {
    // Two types are told apart: bool, and string for any other T. A further type needs its own
    // test here, or get would throw a library exception that decodeList does not catch.
    const bool matches = std::is_same_v<T, bool> ? value.is_boolean() : value.is_string();
    if (!matches) throw WatchedRootDecodeError(std::string("wrong type for key ") + key);
    return value.get<T>();
}

}  // namespace

std::string WatchedRoot::expandedPath() const { return expandTilde(path); }

bool WatchedRoot::exists() const {
    // stat follows symbolic links, so a link to a folder counts. A plain file or a failing stat
    // gives false.
    struct stat info {};
    return ::stat(expandedPath().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<WatchedRoot> WatchedRoot::defaults(std::string_view home) {
    static constexpr std::array<std::pair<std::string_view, AgentKind>, 6> builtIns{{
        {"/.claude/projects", AgentKind::claude},
        {"/.config/claude/projects", AgentKind::claude},
        {"/.codex/sessions", AgentKind::codex},
        {"/.codex/archived_sessions", AgentKind::codex},
        {"/.gemini/tmp", AgentKind::gemini},
        {"/.gemini/antigravity-cli", AgentKind::gemini},
    }};
    std::vector<WatchedRoot> roots;
    roots.reserve(builtIns.size());
    for (const auto& [suffix, agent] : builtIns) {
        roots.push_back({std::string(home) + std::string(suffix), agent, true, true});
    }
    return roots;
}

nlohmann::ordered_json WatchedRoot::toJSON() const {
    // ordered_json keeps the keys as inserted; the plain json type would sort them and put "path"
    // last.
    nlohmann::ordered_json json;
    json["path"] = path;
    if (agent) json["agent"] = std::string(rawValue(*agent));
    json["isEnabled"] = isEnabled;
    json["isBuiltIn"] = isBuiltIn;
    return json;
}

WatchedRoot WatchedRoot::fromJSON(const nlohmann::json& json) {
    if (!json.is_object()) throw WatchedRootDecodeError("a watched root is not an object");
    WatchedRoot root;
    root.path = typed<std::string>(member(json, "path"), "path");
    // A null agent counts as absent, as for any optional key.
    if (auto it = json.find("agent"); it != json.end() && !it->is_null()) {
        const auto name = typed<std::string>(*it, "agent");
        // An unknown name is an error, not an absent agent, so a root never silently loses its
        // agent.
        root.agent = fromRawValue<AgentKind>(name);
        if (!root.agent) throw WatchedRootDecodeError("unknown agent " + name);
    }
    root.isEnabled = typed<bool>(member(json, "isEnabled"), "isEnabled");
    root.isBuiltIn = typed<bool>(member(json, "isBuiltIn"), "isBuiltIn");
    return root;
}

std::optional<std::string> WatchedRoot::encodeList(const std::vector<WatchedRoot>& roots) {
    auto array = nlohmann::ordered_json::array();
    for (const auto& root : roots) array.push_back(root.toJSON());
    try {
        return array.dump();
    } catch (const nlohmann::json::type_error&) {
        return std::nullopt;  // a path that is not valid UTF-8
    }
}

std::optional<std::vector<WatchedRoot>> WatchedRoot::decodeList(std::string_view text) {
    // With exceptions off, malformed text yields a discarded value, which is not an array, so the
    // next test rejects it too. The text "[]" passes and gives an empty list.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_array()) return std::nullopt;
    std::vector<WatchedRoot> roots;
    roots.reserve(json.size());
    try {
        for (const auto& element : json) roots.push_back(fromJSON(element));
    } catch (const WatchedRootDecodeError&) {
        return std::nullopt;
    }
    return roots;
}

}  // namespace corvane

std::size_t std::hash<corvane::WatchedRoot>::operator()(
    const corvane::WatchedRoot& root) const noexcept {
    std::size_t seed = std::hash<std::string>()(root.path);
    // Adding 1 keeps an agent whose enumerator is 0 apart from an absent agent, which contributes
    // 0.
    corvane::hashCombine(seed, root.agent ? static_cast<std::size_t>(*root.agent) + 1 : 0);
    corvane::hashCombine(seed, root.isEnabled ? 1 : 2);
    corvane::hashCombine(seed, root.isBuiltIn ? 1 : 2);
    return seed;
}
