#include "CorvaneKit/Monitor/LogTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "CorvaneKit/Monitor/LogSource.h"

namespace corvane {

namespace {

bool isFolder(const dirent& entry, int folderFD) {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
    // Some file systems leave the type out of the listing; a failed look-up counts as a file.
    struct stat info {};
    return fstatat(folderFD, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(info.st_mode);
}

}  // namespace

bool LogTree::skipsFolder(std::string_view name) {
    return isHidden(name) || LogSource::isSkippedFolderName(name);
}

std::string LogTree::childPath(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

void LogTree::walk(std::string_view root,
                   const std::function<bool(const std::string&)>& enterFolder,
                   const std::function<void(const std::string&)>& onFile) {
    // An explicit stack instead of recursion: depth costs neither call frames nor open folders.
    std::vector<std::string> pending{std::string(root)};
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        DIR* listing = opendir(folder.c_str());
        if (listing == nullptr) continue;
        const int folderFD = dirfd(listing);
        while (const dirent* entry = readdir(listing)) {
            const std::string_view name = entry->d_name;
            if (isHidden(name)) continue;  // also "." and ".."
            std::string path = childPath(folder, name);
            if (isFolder(*entry, folderFD)) {
                if (!skipsFolder(name) && enterFolder(path)) pending.push_back(std::move(path));
            } else {
                onFile(path);
            }
        }
        closedir(listing);
    }
}

}  // namespace corvane
