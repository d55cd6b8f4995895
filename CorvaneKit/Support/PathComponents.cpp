/*
 * Splits paths purely as text, without consulting the file system. Results are views into the
 * argument or a literal, so the argument's characters must outlive them.
 */
#include "CorvaneKit/Support/PathComponents.h"

namespace corvane {

namespace {
std::string_view withoutTrailingSlashes(std::string_view path) {
    const auto last = path.find_last_not_of('/');
    return last == std::string_view::npos ? std::string_view{} : path.substr(0, last + 1);
}
}  // namespace

std::string_view lastComponent(std::string_view path) {
    const auto trimmed = withoutTrailingSlashes(path);
    // Nothing left after trimming means the path was empty or made of slashes alone; "//" counts
    // as the root.
    if (trimmed.empty()) return path.empty() ? std::string_view{} : std::string_view{"/"};
    const auto slash = trimmed.rfind('/');
    return slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string_view withoutLastComponent(std::string_view path) {
    const auto trimmed = withoutTrailingSlashes(path);
    if (trimmed.empty()) return path.empty() ? std::string_view{} : std::string_view{"/"};
    const auto slash = trimmed.rfind('/');
    if (slash == std::string_view::npos) return {};
    // Trims again for doubled slashes: "/a//b" gives "/a". For "/a" nothing remains, which means
    // the root.
    const auto parent = withoutTrailingSlashes(trimmed.substr(0, slash));
    return parent.empty() ? std::string_view{"/"} : parent;
}

}  // namespace corvane
