#pragma once
// A folder whose agent session logs the monitor watches: one of the six built-in roots under the
// home folder, or a folder the user added.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "CorvaneKit/Model/AgentKind.h"

namespace corvane {

struct WatchedRoot {
    std::string path;  // as given; may begin with "~"
    std::optional<AgentKind> agent;
    bool isEnabled = true;
    bool isBuiltIn = false;

    const std::string& id() const { return path; }
    // `path` with a leading "~" expanded to the home folder.
    std::string expandedPath() const;
    // Whether `expandedPath` names an existing folder (checked at every call).
    bool exists() const;

    // The built-in roots under `home`, in their fixed order, enabled and built in.
    static std::vector<WatchedRoot> defaults(std::string_view home);

    // The keyed form: "path", "agent" (omitted when absent), "isEnabled", "isBuiltIn", in that
    // order.
    nlohmann::ordered_json toJSON() const;
    // Throws WatchedRootDecodeError on a missing or mistyped key or an agent that names no agent.
    static WatchedRoot fromJSON(const nlohmann::json& json);

    // A JSON array of roots, compact, as the settings store it; nothing when a path is not UTF-8.
    static std::optional<std::string> encodeList(const std::vector<WatchedRoot>& roots);
    // Nothing when the text is not a JSON array of roots that all decode.
    static std::optional<std::vector<WatchedRoot>> decodeList(std::string_view text);

    bool operator==(const WatchedRoot&) const = default;
};

struct WatchedRootDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace corvane

template <>
struct std::hash<corvane::WatchedRoot> {
    std::size_t operator()(const corvane::WatchedRoot& root) const noexcept;
};
