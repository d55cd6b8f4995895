#pragma once
// Writes the Markdown summary of one session into a folder: what ran, for how long, with which
// model, its tokens, cost, changed files, tools, first request and the agent's last message.

#include <filesystem>
#include <string>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvaneKit/Support/Date.h"

namespace corvane {

class SummaryWriter {
public:
    explicit SummaryWriter(std::filesystem::path directory, std::string homeFolder = {});

    // "<documents>/Corvane/Summaries".
    static std::filesystem::path defaultDirectory(const std::filesystem::path& documentsFolder);

    const std::filesystem::path& directory() const { return directory_; }

    // "2025-01-31_0942_my-app_0b1e42aa.md": start (else last activity, else `now`), project slug,
    // the first 8 safe characters of the session id.
    static std::string fileName(const SessionSnapshot& snapshot, Date now);

    std::string markdown(const SessionSnapshot& snapshot, Date generatedAt) const;

    // Creates the folder, writes the document atomically and returns the file's path. A file of
    // the same name that holds another session's summary is kept: the new one gets a "-2", "-3"…
    // suffix. Throws std::filesystem::filesystem_error.
    std::filesystem::path write(const SessionSnapshot& snapshot, Date now) const;

private:
    std::filesystem::path directory_;
    std::string homeFolder_;
};

}  // namespace corvane
