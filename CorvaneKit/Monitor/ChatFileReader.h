#pragma once
// Reads a Gemini chat file whole into its record, on the monitor's queue or on a worker of the
// first indexing. The one fact that needs the monitor's state, the project folder behind the
// chat's hash, is left for the queue to resolve when it takes the result.

#include <optional>
#include <string>

#include "CorvaneKit/Logs/IncrementalFileReader.h"
#include "CorvaneKit/Model/SessionRecord.h"
#include "CorvaneKit/Monitor/LogSource.h"
#include "CorvaneKit/Monitor/SessionLogParsers.h"

namespace corvane {

class ChatFileReader {
public:
    struct Outcome {
        SessionRecord record;
        IncrementalFileReader::FileInfo info;
        // The project hash the chat names, still to be resolved to a folder.
        std::optional<std::string> projectHash;
    };

    // The file's identity, size and time; nothing when it is gone or too large to be read.
    static std::optional<IncrementalFileReader::FileInfo> readableInfo(const std::string& path);

    // The chat parsed from its file (as found at `info`) into `existing` or a fresh record;
    // nothing when the source has no ids or the file could not be read.
    static std::optional<Outcome> read(const LogSource& source, const SessionRecord* existing,
                                       const IncrementalFileReader::FileInfo& info,
                                       SessionLogParsers& parsers);
};

}  // namespace corvane
