/*
 * Hashes known folder paths with SHA-256 and finds a folder again by its hexadecimal hash. A
 * folder must have gone through add before find can return it; hashedPaths_ spares repeated work,
 * while folderByHash_ answers the lookups.
 */
#include "CorvaneKit/Monitor/ProjectHashIndex.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

namespace corvane {

std::string ProjectHashIndex::sha256Hex(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    // The calls run in this order and stop at the first failure, which the caller sees as an empty
    // string.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        return {};
    }
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // The high four bits go first, so the byte 0xa3 becomes "a3".
        hex.push_back(hexDigits[digest[i] >> 4]);
        hex.push_back(hexDigits[digest[i] & 0x0f]);
    }
    return hex;
}

void ProjectHashIndex::add(const std::string& folder) {
    // Paths are compared as text: the same folder with a trailing slash is another entry with
    // another hash.
    if (!hashedPaths_.insert(folder).second) return;
    std::string hash = sha256Hex(folder);
    // An unusable digest must never match a hash a chat records.
    if (!hash.empty()) folderByHash_.emplace(std::move(hash), folder);
}

std::optional<std::string> ProjectHashIndex::find(std::string_view hash) const {
    const auto found = folderByHash_.find(std::string(hash));
    if (found == folderByHash_.end()) return std::nullopt;
    return found->second;
}

}  // namespace corvane
