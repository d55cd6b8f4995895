/*
 * Finds home folders through the environment or the password database and puts them in place of a
 * leading tilde. A bare tilde uses the home folder passed in, while a named user is looked up in
 * the database.
 */
#include "CorvaneKit/Support/HomeFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

namespace corvane {

namespace {

std::optional<std::string> passwordHome(const char* name) {
    // sysconf gives -1 when it has no limit to suggest, hence the fallback size.
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = name ? getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found)
                               : getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. The buffer doubles until it holds at least 1 MiB,
        // after which the lookup gives up.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
        // pw_dir points into the local buffer, so the text is copied out before returning.
        return std::string(found->pw_dir);
    }
}

std::string joined(std::string_view home, std::string_view rest) {
    std::string result(home);
    // With home "/", "~/etc" becomes "/etc" rather than "//etc", while a bare "~" stays "/".
    if (!rest.empty() && !result.empty() && result.back() == '/') result.pop_back();
    result += rest;
    return result;
}

}  // namespace

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    return passwordHome(nullptr).value_or(std::string());
}

std::string expandTilde(std::string_view path, std::string_view home) {
    if (path.empty() || path.front() != '~') return std::string(path);
    const auto slash = path.find('/');
    // For "~ann/x" the slash is at 4, giving user "ann" and rest "/x".
    const std::string_view user =
        path.substr(1, slash == std::string_view::npos ? path.npos : slash - 1);
    const std::string_view rest =
        slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    if (user.empty()) return joined(home, rest);
    const auto userHome = passwordHome(std::string(user).c_str());
    return userHome ? joined(*userHome, rest) : std::string(path);
}

std::string expandTilde(std::string_view path) {
    // Spares paths without a tilde the home folder lookup.
    if (path.empty() || path.front() != '~') return std::string(path);
    return expandTilde(path, homeFolder());
}

}  // namespace corvane
