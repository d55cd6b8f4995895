#pragma once
// Maps the project hash that a Gemini chat records (the lower-case hexadecimal SHA-256 of the
// project folder's path) back to a folder the monitor knows. Each folder is hashed once.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace corvane {

class ProjectHashIndex {
public:
    // 64 lower-case hexadecimal digits of the SHA-256 digest of the text's bytes.
    static std::string sha256Hex(std::string_view text);

    // Hashes `folder` unless it was hashed before.
    void add(const std::string& folder);
    // The folder of a hash among those added; a miss is not remembered.
    std::optional<std::string> find(std::string_view hash) const;

private:
    std::unordered_map<std::string, std::string> folderByHash_;
    std::unordered_set<std::string> hashedPaths_;
};

}  // namespace corvane
