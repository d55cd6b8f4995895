#pragma once
// Whole-file writes that a reader never sees half done: a temporary file in the same folder,
// synced, then renamed over the target.

#include <filesystem>
#include <string_view>

namespace corvane {

// Throws std::filesystem::filesystem_error; the target is untouched on failure. An existing
// target's permissions carry over to the new file.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace corvane
