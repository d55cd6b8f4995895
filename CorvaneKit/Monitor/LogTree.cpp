#include "CorvaneKit/Monitor/LogTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "CorvaneKit/Monitor/LogSource.h"

namespace corvane {

namespace {

// Lists one folder with getdents64 into a buffer shared across the walk; this spares the fstat
// that opendir makes per folder, which counts when a walk covers tens of thousands of folders.
class FolderListing {
public:
    struct Entry {
        std::string_view name;
        unsigned char type = DT_UNKNOWN;
    };

    FolderListing(const std::string& folder, bool followLink, std::span<char> buffer)
        : fd_(::open(folder.c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW))),
          buffer_(buffer) {}
    ~FolderListing() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // The next entry; nothing at the end of the folder, on a read error or for an unreadable one.
    std::optional<Entry> next() {
        if (offset_ >= length_) {
            const ssize_t read = fd_ < 0 ? -1 : getdents64(fd_, buffer_.data(), buffer_.size());
            if (read <= 0) return std::nullopt;
            length_ = static_cast<std::size_t>(read);
            offset_ = 0;
        }
        constexpr std::size_t nameAt = offsetof(dirent64, d_name);
        const char* record = buffer_.data() + offset_;
        unsigned short recordLength = 0;
        Entry entry;
        std::memcpy(&recordLength, record + offsetof(dirent64, d_reclen), sizeof recordLength);
        std::memcpy(&entry.type, record + offsetof(dirent64, d_type), sizeof entry.type);
        if (recordLength <= nameAt || recordLength > length_ - offset_) return std::nullopt;
        entry.name =
            std::string_view(record + nameAt, strnlen(record + nameAt, recordLength - nameAt));
        offset_ += recordLength;
        return entry;
    }

    bool isFolder(const Entry& entry) const {
        if (entry.type != DT_UNKNOWN) return entry.type == DT_DIR;
        // Some file systems leave the type out of the listing; a failed look-up counts as a file.
        struct stat info {};
        return fstatat(fd_, std::string(entry.name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISDIR(info.st_mode);
    }

private:
    int fd_;
    std::span<char> buffer_;
    std::size_t length_ = 0;
    std::size_t offset_ = 0;
};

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
    std::vector<char> buffer(32 * 1024);
    bool atRoot = true;
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        // Only the root may be a link; a folder below it swapped for one is not followed.
        FolderListing entries(folder, atRoot, buffer);
        atRoot = false;
        while (const auto entry = entries.next()) {
            if (isHidden(entry->name)) continue;  // also "." and ".."
            std::string path = childPath(folder, entry->name);
            if (entries.isFolder(*entry)) {
                if (!skipsFolder(entry->name) && enterFolder(path)) {
                    pending.push_back(std::move(path));
                }
            } else {
                onFile(path);
            }
        }
    }
}

}  // namespace corvane
