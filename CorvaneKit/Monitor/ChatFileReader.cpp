#include "CorvaneKit/Monitor/ChatFileReader.h"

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
    const auto bytes = SessionLogParsers::readWholeFile(source.path);
    if (!bytes) return std::nullopt;
    Outcome outcome{existing ? *existing
                             : SessionRecord(*source.recordID, AgentKind::gemini, *source.sessionID,
                                             source.path),
                    info, std::nullopt};
    parsers.parseChat(*bytes, outcome.record, [&outcome](const std::string& hash) {
        outcome.projectHash = hash;
        return std::optional<std::string>();
    });
    outcome.record.sourcePath = source.path;
    return outcome;
}

}  // namespace corvane
