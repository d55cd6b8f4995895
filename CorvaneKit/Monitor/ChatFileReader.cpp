/*
 * Reads one chat file in two steps: a look that applies the size cap, then a whole read that
 * parses into a record. The result carries the file facts from the look, not from the time of the
 * read.
 */
#include "CorvaneKit/Monitor/ChatFileReader.h"

#include "CorvaneKit/Support/FileContents.h"

namespace corvane {

std::optional<IncrementalFileReader::FileInfo> ChatFileReader::readableInfo(
    const std::string& path) {
    auto info = IncrementalFileReader::fileInfo(path);
    if (!info || info->size > SessionLogParsers::maxChatFileSize) return std::nullopt;
    return info;
}

std::optional<ChatFileReader::Outcome> ChatFileReader::read(
    const LogSource& source, const SessionRecord* existing,
    const IncrementalFileReader::FileInfo& info, SessionLogParsers& parsers) {
    if (!source.recordID || !source.sessionID) return std::nullopt;
    // A chat that grew past the cap since the look is read on a later change, if at all.
    const auto bytes = readFileBytes(source.path, SessionLogParsers::maxChatFileSize);
    if (!bytes) return std::nullopt;
    // The existing record is copied, so the caller's own stays unchanged while the chat is parsed.
    Outcome outcome{existing ? *existing
                             : SessionRecord(*source.recordID, AgentKind::gemini, *source.sessionID,
                                             source.path),
                    info, std::nullopt};
    // The callback only notes the hash and answers that no folder is known, so parsing needs no
    // monitor state. It refers to the local outcome and must not be kept after parseChat returns.
    parsers.parseChat(bytes->padded(), outcome.record, [&outcome](const std::string& hash) {
        outcome.projectHash = hash;
        return std::optional<std::string>();
    });
    outcome.record.sourcePath = source.path;
    return outcome;
}

}  // namespace corvane
