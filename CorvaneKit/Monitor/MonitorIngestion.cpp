// From a changed log file to an up-to-date session record: event batches, the reading of each
// kind of log, sub-agent links, Gemini project hashes and the hot check.

#include <set>
#include <unordered_map>
#include <unordered_set>

#include "CorvaneKit/Logs/IncrementalFileReader.h"
#include "CorvaneKit/Monitor/ChatFileReader.h"
#include "CorvaneKit/Monitor/FilePaths.h"
#include "CorvaneKit/Monitor/MonitorCore.h"
#include "CorvaneKit/Monitor/SessionLogParsers.h"
#include "CorvaneKit/Support/FileContents.h"

namespace corvane {

namespace {

constexpr double hotWindow = 900;

}  // namespace

void MonitorCore::handleEvents(std::vector<std::string> paths) {
    if (stopped_) return;
    const double began = monotonicNow();
    const std::set<std::string> unique(std::make_move_iterator(paths.begin()),
                                       std::make_move_iterator(paths.end()));
    bool ingested = false;
    for (const std::string& reported : unique) {
        const std::string path = FilePaths::resolvedKeepingName(reported);
        std::optional<LogSource> source;
        if (const auto known = knownSources_.find(path); known != knownSources_.end()) {
            source = known->second;
        } else {
            const auto root = roots_.rootMatching(path);
            if (!root || !root->isEnabled) continue;
            source = LogSource::classify(path, root->agent);
            if (!source) continue;
        }
        if (FilePaths::exists(path)) {
            knownSources_.insert_or_assign(path, *source);
            ingest(*source);
            ingested = true;
        } else {
            forgetSource(path);
        }
    }
    if (!ingested) return;
    recompute(clock_->now());
    emitIfDue(began);
}

void MonitorCore::forgetSource(const std::string& path) {
    cursors_.erase(path);
    knownSources_.erase(path);
    chatModificationTimes_.erase(path);
    ++sourcesErased_;
}

void MonitorCore::ingest(const LogSource& source) {
    switch (source.kind) {
        case LogSource::Kind::claudeSession:
        case LogSource::Kind::claudeSubagent:
        case LogSource::Kind::codexRollout:
            ingestLines(source);
            break;
        case LogSource::Kind::geminiChat:
            ingestChatFile(source);
            break;
        case LogSource::Kind::antigravityHistory:
            ingestHistory(source);
            break;
    }
}

void MonitorCore::ingestLines(const LogSource& source) {
    if (!source.recordID) return;
    const Session* session = sessions_.find(*source.recordID);
    const SessionRecord* existing = session ? &session->record : nullptr;
    auto outcome = LineLogReader::read(
        source, existing,
        [this](const std::string& path) -> std::optional<FileCursor> {
            const auto cursor = cursors_.find(path);
            if (cursor == cursors_.end()) return std::nullopt;
            return cursor->second;
        },
        parsers_);
    if (outcome) applyLinesOutcome(source, std::move(*outcome));
}

void MonitorCore::applyLinesOutcome(const LogSource& source, LineLogReader::Outcome outcome) {
    cursors_.insert_or_assign(source.path, outcome.cursor);
    if (outcome.consumedBytes) needsPersist_ = true;
    if (!outcome.record) return;
    const bool link = outcome.isNew || outcome.record->parentSessionId.has_value();
    storeRecord(std::move(*outcome.record), link);
}

void MonitorCore::storeRecord(SessionRecord record, bool linkParent) {
    const std::string id = record.id;
    if (Session* session = sessions_.find(id)) {
        // The source may be another file now.
        session->erasedAt = 0;
        session->record = std::move(record);
    } else {
        sessions_.put(id, Session(std::move(record)));
    }
    dirty_.insert(id);
    needsPersist_ = true;
    if (linkParent) linkToParent(id);
    // Sub-agents stored before this parent tell whether they are counted in it.
    markChildrenDirty(id);
    pendingEmit_ = true;
}

void MonitorCore::linkToParent(const std::string& id) {
    const Session* session = sessions_.find(id);
    if (!session || !session->record.parentSessionId) return;
    const SessionRecord& record = session->record;
    std::string parent = SessionRecord::recordKey(record.agent, *record.parentSessionId);
    childrenByParent_[parent].insert(id);
    dirty_.insert(std::move(parent));
}

void MonitorCore::markChildrenDirty(const std::string& id) {
    const auto children = childrenByParent_.find(id);
    if (children == childrenByParent_.end()) return;
    dirty_.insert(children->second.begin(), children->second.end());
}

void MonitorCore::ingestChatFile(const LogSource& source) {
    if (!source.recordID || !source.sessionID) return;
    const auto info = ChatFileReader::readableInfo(source.path);
    if (!info) return;
    const Session* session = sessions_.find(*source.recordID);
    const auto cursor = cursors_.find(source.path);
    if (session && cursor != cursors_.end() && cursor->second.inode == info->inode &&
        cursor->second.size == info->size) {
        // A chat is rewritten whole, possibly at the same size: the modification time tells.
        // The first time it is seen in this run (after a restart) inode and size have to do.
        const auto [seen, first] =
            chatModificationTimes_.try_emplace(source.path, info->modificationTime);
        if (first || seen->second == info->modificationTime) return;
    }
    auto outcome =
        ChatFileReader::read(source, session ? &session->record : nullptr, *info, parsers_);
    if (outcome) applyChatOutcome(source, std::move(*outcome));
}

void MonitorCore::applyChatOutcome(const LogSource& source, ChatFileReader::Outcome outcome) {
    // Resolved here, in order: the folders known so far are those of the sessions stored before.
    if (outcome.projectHash) {
        GeminiLogParser::applyProjectHash(
            *outcome.projectHash, [this](const std::string& hash) { return projectPath(hash); },
            outcome.record);
    }
    outcome.record.finish.reset();
    const auto& info = outcome.info;
    cursors_.insert_or_assign(source.path, FileCursor{info.inode, info.size, info.size});
    chatModificationTimes_.insert_or_assign(source.path, info.modificationTime);
    storeRecord(std::move(outcome.record), false);
}

void MonitorCore::ingestHistory(const LogSource& source) {
    const auto stored = cursors_.find(source.path);
    const auto start = LineLogReader::resume(
        source.path, stored != cursors_.end() ? std::optional(stored->second) : std::nullopt);

    // Lines go to working copies that are stored only when the whole read succeeds, so a failed
    // read changes nothing and its lines are not counted twice when they are read again.
    std::unordered_map<std::string, SessionRecord> working;
    const auto readFromStart = [&] {
        // Every conversation of this file is rebuilt from its lines.
        working.clear();
        for (const Session& session : sessions_) {
            if (session.record.sourcePath != source.path) continue;
            SessionRecord copy = session.record;
            copy.resetKeepingIdentity();
            working.insert_or_assign(copy.id, std::move(copy));
        }
    };
    if (!start.cursor) readFromStart();

    SessionLogParsers::HistoryEntry entry;  // reused from line to line
    const auto outcome = IncrementalFileReader::readNewLines(
        source.path, start.cursor, LineLogReader::chunkSize,
        [&](simdjson::padded_string_view line) {
            if (!SessionLogParsers::readHistoryEntry(line, entry)) return;
            std::string id = SessionRecord::recordKey(AgentKind::gemini, entry.conversationID);
            auto copy = working.find(id);
            if (copy == working.end()) {
                const Session* known = sessions_.find(id);
                SessionRecord record =
                    known ? known->record
                          : SessionRecord(id, AgentKind::gemini, entry.conversationID, source.path);
                copy = working.insert_or_assign(std::move(id), std::move(record)).first;
            }
            SessionLogParsers::apply(entry, copy->second);
            copy->second.finish.reset();
        },
        readFromStart);
    const auto* result = std::get_if<IncrementalFileReader::Result>(&outcome);
    if (!result) return;
    cursors_.insert_or_assign(source.path, result->cursor);
    if (result->bytesRead > 0) needsPersist_ = true;
    for (auto& [id, record] : working) storeRecord(std::move(record), false);
}

std::optional<std::string> MonitorCore::projectPath(std::string_view hash) {
    if (auto folder = projectHashes_.find(hash)) return folder;
    for (const Session& session : sessions_)
        if (session.record.launchCwd) projectHashes_.add(*session.record.launchCwd);
    for (const AgentProcess& process : processes_)
        if (process.workingDirectory) projectHashes_.add(*process.workingDirectory);
    return projectHashes_.find(hash);
}

void MonitorCore::findHotEntries(Session& session) const {
    const std::string& path = session.record.sourcePath;
    const auto cursor = cursors_.find(path);
    session.hotCursor = cursor != cursors_.end() ? &cursor->second : nullptr;
    const auto seen = chatModificationTimes_.find(path);
    session.hotModificationTime = seen != chatModificationTimes_.end() ? &seen->second : nullptr;
    session.erasedAt = sourcesErased_;
}

void MonitorCore::hotCheck(Date now) {
    std::vector<LogSource> moved;
    // Conversations of the prompt history share one file: it is read once.
    std::unordered_set<std::string_view> movedPaths;
    for (Session& session : sessions_) {
        const SessionRecord& record = session.record;
        if (!record.lastActivityAt || now.timeIntervalSince(*record.lastActivityAt) >= hotWindow)
            continue;
        if (session.erasedAt != sourcesErased_ || !session.hotCursor) findHotEntries(session);
        // The source is looked up only for a file that moved: thousands of recent sessions
        // otherwise cost a lookup each on every check.
        const FileCursor* cursor = session.hotCursor;
        if (!cursor) continue;
        const auto info = IncrementalFileReader::fileInfo(record.sourcePath);
        if (!info) continue;
        // Against where the last read stopped, so an unfinished last line is not read every time.
        bool changed = info->inode != cursor->inode || info->size != cursor->size;
        // Only chat files have their modification time kept.
        if (!changed && record.agent == AgentKind::gemini) {
            if (!session.hotModificationTime) findHotEntries(session);
            const Date* seen = session.hotModificationTime;
            changed = seen && *seen != info->modificationTime;
        }
        if (!changed || !movedPaths.insert(record.sourcePath).second) continue;
        if (const auto source = knownSources_.find(record.sourcePath);
            source != knownSources_.end())
            moved.push_back(source->second);
    }
    // Read after the walk: ingestion may add records (new conversations of the prompt history).
    for (const LogSource& source : moved) {
        knownSources_.insert_or_assign(source.path, source);
        ingest(source);
    }
}

}  // namespace corvane
