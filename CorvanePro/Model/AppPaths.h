#pragma once
// Where the program keeps its own files: pricing.json and index.plist lie directly in the
// support folder. Nothing is created here; the stores create the folder when they write.

#include <filesystem>

namespace corvane {

struct AppPaths {
    std::filesystem::path supportFolder;

    // "Corvane Pro" in the user's data folder (~/.local/share unless XDG_DATA_HOME says else).
    static AppPaths standard();

    std::filesystem::path pricingFile() const { return supportFolder / "pricing.json"; }
    std::filesystem::path indexFile() const { return supportFolder / "index.plist"; }

    bool operator==(const AppPaths&) const = default;
};

}  // namespace corvane
