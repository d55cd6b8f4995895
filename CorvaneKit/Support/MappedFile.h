#pragma once
// A whole file mapped read-only into memory: large files read without copying them, and only
// the pages a reader touches become resident. Only for files that are replaced by rename and
// never shortened in place, such as the index; reading a mapped page that a truncation removed
// would raise SIGBUS.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class MappedFile {
public:
    // Nothing when the file cannot be opened, is no regular file, is larger than `maximumSize`
    // or cannot be mapped. Opening never waits (a FIFO at the path is refused, not read).
    static std::optional<MappedFile> open(const std::string& path,
                                          std::size_t maximumSize = SIZE_MAX);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view bytes() const { return bytes_; }

private:
    explicit MappedFile(std::string_view bytes) : bytes_(bytes) {}

    std::string_view bytes_;
};

}  // namespace corvane
