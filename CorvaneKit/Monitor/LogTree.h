#pragma once
// The folder walk that every discovery path shares (enumeration and the file watcher), so both see
// the same tree: hidden entries and the skipped folders are neither reported nor entered, and
// symbolic links count as files and are never followed.

#include <functional>
#include <string>
#include <string_view>

namespace corvane {

struct LogTree {
    // Hidden, or one of LogSource::skippedFolderNames.
    static bool skipsFolder(std::string_view name);
    static bool isHidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

    // Lists `root`, and below it every folder that `enterFolder` accepts (asked before the folder
    // is listed, so a watch set there sees what is created meanwhile); each file goes to `onFile`.
    // Unreadable folders are passed over.
    static void walk(std::string_view root,
                     const std::function<bool(const std::string&)>& enterFolder,
                     const std::function<void(const std::string&)>& onFile);

    // `folder` + "/" + `name`, without doubling a trailing slash.
    static std::string childPath(std::string_view folder, std::string_view name);
};

}  // namespace corvane
