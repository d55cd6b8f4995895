#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>

#include "CorvaneKit/Monitor/IndexStore.h"
#include "CorvaneKit/Support/Clock.h"
#include "CorvaneKit/Support/PlistCodec.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "corvane-index-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

private:
    fs::path path_;
};

SessionRecord fullRecord() {
    SessionRecord r(SessionRecord::recordKey(AgentKind::claude, "s-1"), AgentKind::claude, "s-1",
                    "/home/u/.claude/projects/p/s-1.jsonl");
    r.cwd = "/home/u/p/sub";
    r.launchCwd = "/home/u/p";
    r.projectLabel = "p";
    r.gitBranch = "main";
    r.customTitle = "Custom";
    r.aiTitle = "AI title";
    r.firstPrompt = "Fix the build \xF0\x9F\x94\xA7";
    r.lastPrompt = "And the tests";
    r.lastAssistantText = "Done.";
    r.lastErrorText = "rate limited";
    r.startedAt = Date(1'700'000'000.125);
    r.lastActivityAt = Date(1'700'003'600.5);
    r.turnStartedAt = Date(1'700'003'000);
    r.phase = ActivityPhase::toolRunning;
    r.phaseSince = Date(1'700'003'500.25);
    r.pendingTools = {{"t1", "Bash", Date(1'700'003'500.25)}, {"t2", "Read", std::nullopt}};
    r.recordUsage("m1", TokenUsage(10, 20, 30, 40, 50, 60, 1), "claude-sonnet-4", "2023-11-14",
                  PriceTier::standard, false);
    r.recordUsage("m2", TokenUsage(1, 2, 0, 0, 3'000'000'000'000, 0, 0), "claude-opus-4",
                  "2023-11-15", PriceTier::fast, false);
    r.recordUsage("m3", TokenUsage(5, 5, 0, 0, 0, 0, 0), "claude-haiku", "2023-11-15",
                  PriceTier::standard, true);
    r.currentModel = "claude-opus-4";
    r.turnCount = 12;
    r.recordToolUse("Bash", "t0");
    r.recordToolUse("Edit", std::nullopt);
    r.recordFileChange("/home/u/p/a.cpp", FileChange::Kind::created);
    r.recordFileChange("/home/u/p/a.cpp", FileChange::Kind::edited);
    r.recordFileChange("/home/u/p/b.cpp", FileChange::Kind::deleted);
    r.isSubagent = true;
    r.parentSessionId = "claude:parent";
    r.hasCompletionSignals = false;
    r.lastKnownStatus = SessionStatus::errored;
    r.finishedAt = Date(1'700'003'700);
    r.summaryPath = "/home/u/Documents/Corvane/Summaries/s-1.md";
    return r;
}

SessionRecord minimalRecord() {
    return SessionRecord(SessionRecord::recordKey(AgentKind::codex, "c-2"), AgentKind::codex, "c-2",
                         "/home/u/.codex/sessions/c-2.jsonl");
}

std::map<std::string, PropertyValue> byId(const std::vector<SessionRecord>& records) {
    std::map<std::string, PropertyValue> encoded;
    for (const auto& r : records) encoded.emplace(r.id, r.encode());
    return encoded;
}

IndexStore::IndexFile sampleFile() {
    return IndexStore::IndexFile(
        {fullRecord(), minimalRecord()},
        {{"/home/u/.claude/projects/p/s-1.jsonl", FileCursor{12, 5'000'000'000, 5'000'000'100}},
         {"/home/u/.codex/sessions/c-2.jsonl",
          FileCursor{std::numeric_limits<std::uint64_t>::max(), 0, 0}}});
}

// The keyed form of a valid file, for tests that damage one part of it.
PropertyValue::Dictionary validRoot() {
    PropertyValue::Array records{fullRecord().encode(), minimalRecord().encode()};
    return {
        {"schemaVersion", 3},
        {"savedAt", Date(1'700'000'000)},
        {"records", records},
        {"cursors", PropertyValue::Dictionary{{"/a.jsonl", FileCursor{1, 2, 3}.propertyValue()}}}};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(IndexStore, RoundTripsRecordsCursorsAndVersion) {
    TemporaryFolder folder;
    const auto path = (folder.path() / "index.plist").string();
    const auto original = sampleFile();
    ASSERT_TRUE(IndexStore::save(original, path));

    const auto loaded = IndexStore::load(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->schemaVersion, 3);
    EXPECT_NEAR(loaded->savedAt.secondsSince1970, original.savedAt.secondsSince1970, 2e-6);
    EXPECT_EQ(byId(loaded->records), byId(original.records));
    EXPECT_EQ(loaded->cursors, original.cursors);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"index.plist"});
}

TEST(IndexStore, StampsTheSchemaVersionAndTheWallClock) {
    const double before = SystemClock().now().secondsSince1970;
    const IndexStore::IndexFile file({}, {});
    EXPECT_EQ(file.schemaVersion, IndexStore::schemaVersion);
    EXPECT_GE(file.savedAt.secondsSince1970, before);
    EXPECT_LE(file.savedAt.secondsSince1970, SystemClock().now().secondsSince1970);
}

TEST(IndexStore, LoadsNothingFromUnusableFiles) {
    auto withKey = [](const std::string& key, PropertyValue value) {
        auto root = validRoot();
        root.insert_or_assign(key, std::move(value));
        return PlistCodec::encodeBinary(root);
    };
    auto without = [](const std::string& key) {
        auto root = validRoot();
        root.erase(key);
        return PlistCodec::encodeBinary(root);
    };
    auto recordWithout = [](const std::string& key) {
        auto root = validRoot();
        auto record = *fullRecord().encode().asDictionary();
        record.erase(key);
        root.insert_or_assign("records", PropertyValue::Array{record});
        return PlistCodec::encodeBinary(root);
    };
    struct Case {
        const char* what;
        std::optional<std::string> bytes;  // absent: no file at all
    } cases[] = {
        {"missing file", std::nullopt},
        {"empty file", ""},
        {"garbage", std::string("\x00\x01garbage\xff", 11)},
        {"schema version 2", withKey("schemaVersion", 2)},
        {"schema version 4", withKey("schemaVersion", 4)},
        {"version as text", withKey("schemaVersion", "3")},
        {"no savedAt", without("savedAt")},
        {"no records", without("records")},
        {"no cursors", without("cursors")},
        {"records not a list", withKey("records", PropertyValue::Dictionary{})},
        {"record without its id", recordWithout("id")},
        {"cursor without its offset",
         withKey("cursors",
                 PropertyValue::Dictionary{
                     {"/a", PropertyValue::Dictionary{{"inode", 1}, {"size", 2}}}})},
        {"root is a list", PlistCodec::encodeBinary(PropertyValue::Array{})},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        const auto path = folder.path() / "index.plist";
        if (c.bytes) writeBytes(path, *c.bytes);
        EXPECT_FALSE(IndexStore::load(path.string()).has_value()) << c.what;
    }
}

TEST(IndexStore, IgnoresUnknownRootKeys) {
    TemporaryFolder folder;
    const auto path = folder.path() / "index.plist";
    auto root = validRoot();
    root.emplace("comment", "written by a later version");
    writeBytes(path, PlistCodec::encodeBinary(root));

    const auto loaded = IndexStore::load(path.string());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->records.size(), 2u);
    EXPECT_EQ(loaded->cursors.at("/a.jsonl"), (FileCursor{1, 2, 3}));
}

TEST(IndexStore, SaveCreatesMissingFolders) {
    TemporaryFolder folder;
    const auto path = folder.path() / "a" / "b" / "index.plist";
    ASSERT_TRUE(IndexStore::save(sampleFile(), path.string()));
    EXPECT_TRUE(IndexStore::load(path.string()).has_value());
}

TEST(IndexStore, ReportsAFailedSaveAndWritesNothing) {
    TemporaryFolder folder;
    writeBytes(folder.path() / "file", "x");
    EXPECT_FALSE(IndexStore::save(sampleFile(), (folder.path() / "file" / "index.plist").string()));

    fs::create_directories(folder.path() / "index.plist" / "occupied");
    EXPECT_FALSE(IndexStore::save(sampleFile(), (folder.path() / "index.plist").string()));
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"file", "index.plist"}));
}

TEST(IndexStore, AWriteThatFailsHalfwayKeepsThePreviousFile) {
    TemporaryFolder folder;
    const auto path = (folder.path() / "index.plist").string();
    const IndexStore::IndexFile small({minimalRecord()}, {});
    ASSERT_TRUE(IndexStore::save(small, path));
    const auto previousSize = fs::file_size(path);

    std::vector<SessionRecord> many(200, fullRecord());
    for (std::size_t i = 0; i < many.size(); ++i) many[i].id = "claude:" + std::to_string(i);
    const IndexStore::IndexFile large(std::move(many), {});

    // A file size limit makes the write stop partway, as a full disk would.
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = original;
    limited.rlim_cur = previousSize + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool saved = IndexStore::save(large, path);
    ::setrlimit(RLIMIT_FSIZE, &original);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    const auto loaded = IndexStore::load(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(byId(loaded->records), byId(small.records));
    EXPECT_EQ(folder.entries(), std::set<std::string>{"index.plist"});
}
