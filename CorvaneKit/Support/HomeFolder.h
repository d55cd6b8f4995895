#pragma once
// The user's home folder and the expansion of a leading "~" in paths that users and settings give.

#include <string>
#include <string_view>

namespace corvane {

// $HOME when set, else the password database's entry for this user; empty when neither is known.
std::string homeFolder();

// "~" and "~/rest" take `home`; "~name" and "~name/rest" take that user's home folder and stay
// unchanged when no such user exists. Any other path is returned as it is.
std::string expandTilde(std::string_view path, std::string_view home);

// The same with the current user's home folder.
std::string expandTilde(std::string_view path);

}  // namespace corvane
