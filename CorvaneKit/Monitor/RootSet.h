#pragma once
// The configured watched roots with their canonical folders: which root owns a file, which folders
// to watch, and whether a path lies under an enabled root.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CorvaneKit/Model/AgentKind.h"
#include "CorvaneKit/Monitor/WatchedRoot.h"

namespace corvane {

class RootSet {
public:
    struct Entry {
        // The expanded path resolved with realpath, or the expanded path when that fails.
        std::string canonicalPath;
        WatchedRoot root;
    };

    struct Match {
        std::optional<AgentKind> agent;
        bool isEnabled = false;
    };

    // Whether `path` lies strictly inside `folder`; every absolute path lies inside "/".
    static bool isInside(std::string_view path, std::string_view folder);
    static std::string canonicalPath(const WatchedRoot& root);

    // Resolves every root again, in configuration order; disabled roots are kept.
    void assign(const std::vector<WatchedRoot>& roots);
    const std::vector<Entry>& entries() const { return entries_; }

    // The first root, in configuration order, that contains the path, even a disabled one.
    std::optional<Match> rootMatching(std::string_view path) const;
    // Whether the path lies inside an enabled root.
    bool coversEnabled(std::string_view path) const;
    // The canonical folders of the enabled roots that exist now, ascending; duplicates kept.
    std::vector<std::string> watchRootPaths() const;
    // Whether every enabled root's folder exists now.
    bool allEnabledExist() const;

private:
    std::vector<Entry> entries_;
};

}  // namespace corvane
