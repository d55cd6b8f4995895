#pragma once
// Stats files one after another, keeping the folder of the last one open: files of one folder
// that come in a row are stat'ed by name, without the kernel walking their whole path each time.
// Meant for one pass over many files: a folder renamed away during the pass may still be read.

#include <optional>
#include <string>
#include <string_view>

#include "CorvaneKit/Logs/IncrementalFileReader.h"
#include "CorvaneKit/Support/FileDescriptor.h"

namespace corvane {

class FolderFileStat {
public:
    // As IncrementalFileReader::fileInfo(path), for an absolute path.
    std::optional<IncrementalFileReader::FileInfo> info(const std::string& path);

private:
    std::string folderPath_;
    // -1 when the folder could not be opened: its files are then stat'ed by their whole path.
    FileDescriptor folder_{-1};
};

}  // namespace corvane
