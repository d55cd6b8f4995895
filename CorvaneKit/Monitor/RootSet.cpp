/*
 * Answers which configured root a path belongs to by comparing its text with the folders that
 * assign resolved. The queries resolve nothing themselves, so paths must arrive in the same
 * canonical form, and a changed link is noticed only after another assign.
 */
#include "CorvaneKit/Monitor/RootSet.h"

#include <algorithm>

#include "CorvaneKit/Monitor/FilePaths.h"

namespace corvane {

bool RootSet::isInside(std::string_view path, std::string_view folder) {
    // "/" + "/" would make a prefix that no path carries.
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    if (folder == "/") return path.size() > 1 && path.front() == '/';
    // For the folder /a/logs, the path /a/logs/x is inside; /a/logs2/x fails on the slash, and
    // /a/logs/ is too short.
    return path.size() > folder.size() + 1 && path.starts_with(folder) &&
           path[folder.size()] == '/';
}

std::string RootSet::canonicalPath(const WatchedRoot& root) {
    return FilePaths::resolved(root.expandedPath());
}

void RootSet::assign(const std::vector<WatchedRoot>& roots) {
    entries_.clear();
    entries_.reserve(roots.size());
    for (const WatchedRoot& root : roots) entries_.push_back({canonicalPath(root), root});
}

std::optional<RootSet::Match> RootSet::rootMatching(std::string_view path) const {
    for (const Entry& entry : entries_) {
        // With nested roots the order decides: a disabled root listed first wins here, while
        // coversEnabled looks past it.
        if (isInside(path, entry.canonicalPath))
            return Match{entry.root.agent, entry.root.isEnabled};
    }
    return std::nullopt;
}

bool RootSet::coversEnabled(std::string_view path) const {
    return std::any_of(entries_.begin(), entries_.end(), [path](const Entry& entry) {
        return entry.root.isEnabled && isInside(path, entry.canonicalPath);
    });
}

std::vector<std::string> RootSet::watchRootPaths() const {
    std::vector<std::string> paths;
    for (const Entry& entry : entries_)
        if (entry.root.isEnabled && entry.root.exists()) paths.push_back(entry.canonicalPath);
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool RootSet::allEnabledExist() const {
    return std::all_of(entries_.begin(), entries_.end(), [](const Entry& entry) {
        return !entry.root.isEnabled || entry.root.exists();
    });
}

}  // namespace corvane
