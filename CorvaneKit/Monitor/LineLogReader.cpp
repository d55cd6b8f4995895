#include "CorvaneKit/Monitor/LineLogReader.h"

#include <variant>

#include "CorvaneKit/Logs/IncrementalFileReader.h"
#include "CorvaneKit/Monitor/SessionLogParsers.h"

namespace corvane {

LineLogReader::Resume LineLogReader::resume(const std::string& path,
                                            const std::optional<FileCursor>& stored) {
    if (!stored) return {};
    const auto info = IncrementalFileReader::fileInfo(path);
    if (!info) return {stored, false};
    if (info->inode != stored->inode || info->size < stored->offset) return {std::nullopt, true};
    return {stored, false};
}

namespace {

// The cursor of the record's previous path when the file there is the one now at `path`.
std::optional<FileCursor> movedCursor(const std::string& path, const SessionRecord* existing,
                                      const LineLogReader::CursorLookup& cursorOf) {
    if (!existing || existing->sourcePath == path) return std::nullopt;
    auto previous = cursorOf(existing->sourcePath);
    if (!previous) return std::nullopt;
    const auto info = IncrementalFileReader::fileInfo(path);
    if (!info || info->inode != previous->inode) return std::nullopt;
    return previous;
}

}  // namespace

std::optional<LineLogReader::Outcome> LineLogReader::read(const LogSource& source,
                                                          const SessionRecord* existing,
                                                          const CursorLookup& cursorOf,
                                                          SessionLogParsers& parsers) {
    if (!source.recordID || !source.sessionID) return std::nullopt;
    std::optional<FileCursor> storedCursor = cursorOf(source.path);
    if (!storedCursor) storedCursor = movedCursor(source.path, existing, cursorOf);
    // Unchanged since it was read, as most logs are at a rescan: no copy of the record.
    if (existing && storedCursor && existing->sourcePath == source.path) {
        if (auto kept = IncrementalFileReader::cursorIfNothingNew(source.path, *storedCursor))
            return Outcome{.cursor = *kept, .consumedBytes = false, .record = {}, .isNew = false};
    }

    SessionRecord record =
        existing ? *existing
                 : SessionRecord(*source.recordID, source.agent(), *source.sessionID, source.path);
    if (!existing && source.kind == LogSource::Kind::claudeSubagent) {
        record.isSubagent = true;
        record.parentSessionId = source.parentSessionID;
    }

    const Resume start = resume(source.path, storedCursor);
    bool changed = false;
    if (existing && (start.reset || !storedCursor)) {
        record.resetKeepingIdentity();
        changed = true;
    }

    const auto outcome = IncrementalFileReader::readNewLines(
        source.path, start.cursor, chunkSize,
        [&](simdjson::padded_string_view line) {
            changed |= parsers.consume(source.kind, line, record);
        },
        [&] {
            // The reader found the cursor no longer fits the file: what was read from the old
            // contents must go, or the lines read again would count twice.
            record.resetKeepingIdentity();
            if (existing) changed = true;
        });
    const auto* result = std::get_if<IncrementalFileReader::Result>(&outcome);
    if (!result) return std::nullopt;

    Outcome done;
    done.cursor = result->cursor;
    done.consumedBytes = result->bytesRead > 0;
    if (done.consumedBytes && record.finish) {
        // The log grew: the session is no longer known to be finished.
        record.finish.reset();
        changed = true;
    }
    done.isNew = existing == nullptr;
    if (existing && record.sourcePath != source.path) {
        // The log moved (Codex archives finished rollouts): follow it.
        record.sourcePath = source.path;
        changed = true;
    }
    const bool worthKeeping = existing ? changed
                                       : record.lastActivityAt || !record.ledger.isEmpty() ||
                                             !record.fallbackLedger.isEmpty();
    if (worthKeeping) done.record = std::move(record);
    return done;
}

}  // namespace corvane
