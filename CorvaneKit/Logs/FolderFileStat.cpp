#include "CorvaneKit/Logs/FolderFileStat.h"

#include <fcntl.h>

namespace corvane {

std::optional<IncrementalFileReader::FileInfo> FolderFileStat::info(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == path.size())
        return IncrementalFileReader::fileInfo(path);
    const std::string_view folder(path.data(), slash);
    if (folder != folderPath_) {
        folderPath_.assign(folder);
        folder_ = FileDescriptor(::open(folderPath_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (folder_.get() >= 0) {
        if (auto info = IncrementalFileReader::fileInfoAt(folder_.get(), path.c_str() + slash + 1))
            return info;
    }
    // Also when the open folder was removed and made again since it was opened.
    return IncrementalFileReader::fileInfo(path);
}

}  // namespace corvane
