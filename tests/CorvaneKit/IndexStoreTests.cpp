/*
 * Exercises saving and loading of an index of session records and file cursors, on real files in
 * throwaway folders. Builders make a rich record, a bare one and one full of awkward text. A test
 * saves them or writes raw bytes, calls IndexStore::load and compares the result, or expects an
 * empty one. Records are compared by id through their encoded form, so their order in the file
 * plays no part. Some tests also check what is left in the folder, how a failed save treats the
 * old file, and whether libplist reads the same content.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "CorvaneKit/Monitor/IndexStore.h"
#include "CorvaneKit/Support/Clock.h"
#include "CorvaneKit/Support/LibplistReader.h"
#include "CorvaneKit/Support/PlistCodec.h"
#include "CorvaneKit/Support/PlistScalars.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Owns one uniquely named folder for the length of a test. The destructor removes it with its
// contents, also when a failed ASSERT returns early, so tests need no cleanup of their own.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const fs::path& base = fs::temp_directory_path()) {
        // mkdtemp overwrites the six X characters in place and creates the folder, so the pattern
        // has to be a mutable string, not a literal.
        std::string pattern = (base / "corvane-index-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    // Lists the names directly in the folder without descending. Comparing the whole set, rather
    // than asking for one name, also catches a helper file that a save left behind.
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

// Fills a record widely enough that a field lost on the way to disk shows up in a comparison. Its
// date fractions, such as .125 and .25, are exact in binary, so they can be compared without a
// tolerance. lastCumulativeUsage stays unset here; the libplist test sets it on a copy.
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
    // One tool has a start date and the other has none, so both forms of the optional date are
    // stored.
    r.pendingTools = {{"t1", "Bash", Date(1'700'003'500.25)}, {"t2", "Read", std::nullopt}};
    r.recordUsage("m1", TokenUsage(10, 20, 30, 40, 50, 60, 1), "claude-sonnet-4", "2023-11-14",
                  PriceTier::standard, false);
    // The count of 3,000,000,000,000 does not fit in 32 bits, so narrowing anywhere between saving
    // and loading would change it.
    r.recordUsage("m2", TokenUsage(1, 2, 0, 0, 3'000'000'000'000, 0, 0), "claude-opus-4",
                  "2023-11-15", PriceTier::fast, false);
    r.recordUsage("m3", TokenUsage(5, 5, 0, 0, 0, 0, 0), "claude-haiku", "2023-11-15",
                  PriceTier::standard, true);
    r.currentModel = "claude-opus-4";
    r.turnCount = 12;
    r.recordToolUse("Bash", "t0");
    r.recordToolUse("Edit", std::nullopt);
    // The same path is recorded twice with different kinds, so the record also covers a file that
    // was created and then edited.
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

// Sets nothing beyond the constructor arguments. Its agent and session differ from those of
// fullRecord, so both can stand in one file under separate ids.
SessionRecord minimalRecord() {
    return SessionRecord(SessionRecord::recordKey(AgentKind::codex, "c-2"), AgentKind::codex, "c-2",
                         "/home/u/.codex/sessions/c-2.jsonl");
}

// Turns records into a map that can be compared whatever their order. emplace keeps the first of
// two equal ids and drops the second, so tests that put copies of a record in one file must rename
// them first. A field that encode leaves out is not compared.
std::map<std::string, PropertyValue> byID(const std::vector<SessionRecord>& records) {
    std::map<std::string, PropertyValue> encoded;
    for (const auto& r : records) encoded.emplace(r.id, r.encode());
    return encoded;
}

// The cursor numbers sit at the edges of their types: 5,000,000,000 needs more than 32 bits, and
// both 0xfedcba9876543210 and the largest 64-bit value have the top bit set, so reading them as
// signed would turn them negative.
IndexStore::IndexFile sampleFile() {
    return IndexStore::IndexFile({fullRecord(), minimalRecord()},
                                 {{"/home/u/.claude/projects/p/s-1.jsonl",
                                   FileCursor{12, 5'000'000'000, 5'000'000'100,
                                              0xfedcba9876543210ULL, 1'700'000'000'123'456'789ULL}},
                                  {"/home/u/.codex/sessions/c-2.jsonl",
                                   FileCursor{std::numeric_limits<std::uint64_t>::max(), 0, 0}}});
}

// The keyed form of a valid file, for tests that damage one part of it.
PropertyValue::Dictionary validRoot() {
    // This root has to load as it stands. Otherwise the refusal cases, which change one key of it,
    // would pass for the wrong reason.
    PropertyValue::Array records{fullRecord().encode(), minimalRecord().encode()};
    return {
        {"schemaVersion", 3},
        {"savedAt", Date(1'700'000'000)},
        {"records", records},
        {"cursors", PropertyValue::Dictionary{{"/a.jsonl", FileCursor{1, 2, 3}.propertyValue()}}}};
}

// Replaces whatever the file held, so a shorter text leaves no tail of a longer one. The stream is
// a temporary that closes at the end of the statement, so the bytes are written out before the
// caller loads the file. The parent folder must exist.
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
    // The number is written out instead of taken from IndexStore::schemaVersion, so a change of
    // the stored version has to be made here knowingly.
    EXPECT_EQ(loaded->schemaVersion, 3);
    // The stamp comes from the wall clock with an arbitrary fraction, so it gets a tolerance of
    // two microseconds, unlike the fixed dates inside the records.
    EXPECT_NEAR(loaded->savedAt.secondsSince1970, original.savedAt.secondsSince1970, 2e-6);
    EXPECT_EQ(byID(loaded->records), byID(original.records));
    EXPECT_EQ(loaded->cursors, original.cursors);
    // Compares these two fields by themselves, so the check holds whatever the equality of
    // FileCursor covers, and a failure names the path.
    for (const auto& [path, cursor] : original.cursors) {
        EXPECT_EQ(loaded->cursors.at(path).fingerprint, cursor.fingerprint) << path;
        EXPECT_EQ(loaded->cursors.at(path).mtime, cursor.mtime) << path;
    }
    EXPECT_EQ(folder.entries(), std::set<std::string>{"index.plist"});
}

// Texts beyond ASCII are stored as UTF-16; decoded, they hold about their own size.
TEST(IndexStore, ALoadedTextHoldsNoSpareRoom) {
    TemporaryFolder folder;
    const auto path = (folder.path() / "index.plist").string();
    SessionRecord record = minimalRecord();
    // A single accented letter makes the whole text non-ASCII. It is then stored as 5,001 UTF-16
    // units, 10,002 bytes, but decodes to 5,002 bytes of UTF-8.
    record.firstPrompt = std::string(5'000, 'a') + "\u00e9";
    ASSERT_TRUE(IndexStore::save(IndexStore::IndexFile({record}, {}), path));
    const auto loaded = IndexStore::load(path);
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->records.size(), 1u);
    const std::optional<std::string>& prompt = loaded->records[0].firstPrompt;
    ASSERT_EQ(prompt, record.firstPrompt);
    // For 5,002 bytes the limit is 5,066. A buffer sized by the 10,002 stored bytes and never
    // shrunk would fail here.
    EXPECT_LT(prompt->capacity(), prompt->size() + 64);
}

// Takes a clock reading on either side of the construction and expects the stamp between them. The
// bounds include equality because the clock may not advance between two calls.
TEST(IndexStore, StampsTheSchemaVersionAndTheWallClock) {
    const double before = SystemClock().now().secondsSince1970;
    const IndexStore::IndexFile file({}, {});
    EXPECT_EQ(file.schemaVersion, IndexStore::schemaVersion);
    EXPECT_GE(file.savedAt.secondsSince1970, before);
    EXPECT_LE(file.savedAt.secondsSince1970, SystemClock().now().secondsSince1970);
}

TEST(IndexStore, LoadsNothingFromUnusableFiles) {
    // insert_or_assign is needed because the key is already in the valid root; emplace would leave
    // the old value in place and the case would test nothing.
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
    // Damages the record one level down: the root stays complete, but its only record lacks the
    // key. One bad record must make the whole load fail, not just be skipped.
    auto recordWithout = [](const std::string& key) {
        auto root = validRoot();
        auto record = *fullRecord().encode().asDictionary();
        record.erase(key);
        root.insert_or_assign("records", PropertyValue::Array{record});
        return PlistCodec::encodeBinary(root);
    };
    // An empty string and an absent one are different cases: the first writes a file of zero
    // bytes, the second writes none. The garbage text is given an explicit length because it
    // begins with a NUL, where a plain C string would end.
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
        // A new folder for each case keeps the file of one case from being found by the next.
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
    // A reader of this version has to accept root keys it does not know, so a key can be added
    // there without making the file unreadable to it.
    root.emplace("comment", "written by a later version");
    writeBytes(path, PlistCodec::encodeBinary(root));

    const auto loaded = IndexStore::load(path.string());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->records.size(), 2u);
    EXPECT_EQ(loaded->cursors.at("/a.jsonl"), (FileCursor{1, 2, 3}));
}

TEST(IndexStore, SaveCreatesMissingFolders) {
    TemporaryFolder folder;
    // Two levels are missing, so creating just the direct parent would not be enough.
    const auto path = folder.path() / "a" / "b" / "index.plist";
    ASSERT_TRUE(IndexStore::save(sampleFile(), path.string()));
    EXPECT_TRUE(IndexStore::load(path.string()).has_value());
}

TEST(IndexStore, ReportsAFailedSaveAndWritesNothing) {
    TemporaryFolder folder;
    // A regular file stands where the parent folder should be, so the folder can neither be
    // created nor entered.
    writeBytes(folder.path() / "file", "x");
    EXPECT_FALSE(IndexStore::save(sampleFile(), (folder.path() / "file" / "index.plist").string()));

    // Here the target name itself is taken by a folder. Its child keeps it from being removed like
    // an empty folder, so putting the new file in its place must fail.
    fs::create_directories(folder.path() / "index.plist" / "occupied");
    EXPECT_FALSE(IndexStore::save(sampleFile(), (folder.path() / "index.plist").string()));
    // The second save could have written a helper file next to the target before it failed; the
    // listing shows that none remains.
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"file", "index.plist"}));
}

TEST(IndexStore, AWriteThatFailsHalfwayKeepsThePreviousFile) {
    TemporaryFolder folder;
    const auto path = (folder.path() / "index.plist").string();
    const IndexStore::IndexFile small({minimalRecord()}, {});
    ASSERT_TRUE(IndexStore::save(small, path));
    const auto previousSize = fs::file_size(path);

    std::vector<SessionRecord> many(200, fullRecord());
    // The copies share one id at first, so each is renumbered to make 200 distinct records.
    for (std::size_t i = 0; i < many.size(); ++i) many[i].id = "claude:" + std::to_string(i);
    const IndexStore::IndexFile large(std::move(many), {});

    // A file size limit makes the write stop partway, as a full disk would.
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write returns an error that save can report.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = original;
    // The limit lies just above the size of the small file, far too low for 200 full records. Only
    // the soft limit is lowered, since an unprivileged process could not raise the hard one again.
    limited.rlim_cur = previousSize + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool saved = IndexStore::save(large, path);
    ::setrlimit(RLIMIT_FSIZE, &original);
    ::signal(SIGXFSZ, oldHandler);

    // Results are checked only after the limit and the handler are restored, because both apply to
    // the whole process and would also affect test output written to a file.
    EXPECT_FALSE(saved);
    const auto loaded = IndexStore::load(path);
    ASSERT_TRUE(loaded.has_value());
    // The old records must survive intact, so save may not truncate or overwrite the existing file
    // before the new content is complete.
    EXPECT_EQ(byID(loaded->records), byID(small.records));
    EXPECT_EQ(folder.entries(), std::set<std::string>{"index.plist"});
}

namespace {

// Reads in binary mode, NUL bytes included. A file that cannot be opened gives an empty string.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A record whose texts hold what a log may bring: NUL bytes, broken UTF-8, characters beyond the
// basic plane, long texts and texts of the lengths where the count moves out of the marker.
SessionRecord hostileRecord(const std::string& text) {
    // The text is also part of the id, so records in one file stay apart only while their texts
    // still differ after cleaning.
    SessionRecord r(SessionRecord::recordKey(AgentKind::gemini, "h-" + text), AgentKind::gemini,
                    "h-" + text, "/tmp/" + text + ".json");
    r.firstPrompt = text;
    r.lastAssistantText = text + text;
    r.pendingTools = {{text, text, std::nullopt}};
    r.recordToolUse(text, text);
    r.recordFileChange("/p/" + text, FileChange::Kind::created);
    r.recordUsage(text, TokenUsage(1, 1, 0, 0, 0, 0, 0), text, "2024-01-01", PriceTier::long_,
                  false);
    return r;
}

// What a record reads back as: its texts cleaned as the format requires.
SessionRecord cleaned(SessionRecord r) {
    // Covers the fields that hostileRecord fills. A text field added there must be cleaned here
    // too, or the expected record keeps bytes that the saved one has lost.
    const auto clean = [](std::string& s) { s = PlistCodec::cleanText(s); };
    for (auto* s : {&r.id, &r.sessionId, &r.sourcePath}) clean(*s);
    for (auto* s : {&r.firstPrompt, &r.lastAssistantText}) {
        if (*s) clean(**s);
    }
    for (auto& tool : r.pendingTools) clean(tool.id), clean(tool.name);
    for (auto& file : r.filesChanged) clean(file.path);
    for (auto& id : r.recentToolIDs) clean(id);
    for (auto& message : r.recentMessages) clean(message.id), clean(message.model);
    // The names are keys, so the cleaned ones go into a new container instead of being changed in
    // place.
    ToolCounts counts;
    for (const auto& [name, n] : r.toolCounts) counts.emplace(PlistCodec::cleanText(name), n);
    r.toolCounts = counts;
    // Only the buckets are carried over, under cleaned keys; the usage values stay as they are.
    UsageLedger ledger;
    for (const auto& [key, usage] : r.ledger.buckets) {
        ledger.buckets.emplace(PlistCodec::cleanText(key), usage);
    }
    r.ledger = ledger;
    return r;
}

}  // namespace

TEST(IndexStore, WhatIsSavedReadsBackTheSameThroughOurReaderAndLibplist) {
    SessionRecord everyOptionalAbsent = minimalRecord();
    SessionRecord withCumulative = fullRecord();
    // It shares a file with fullRecord, so it needs its own id; otherwise byID would keep one of
    // the two and hide the other.
    withCumulative.id = "claude:cumulative";
    withCumulative.lastCumulativeUsage = TokenUsage(7, 8, 9, 10, 11, 12, 13);
    // Enough records to be written in pieces on several threads and in several rounds.
    std::vector<SessionRecord> many;
    for (int i = 0; i < 700; ++i) {
        // The kinds alternate so that neighbouring records differ in size and content. For
        // example, 5 % 3 is 2, so record 5 is a hostile one with the text "many 5 " and an invalid
        // byte.
        SessionRecord r = i % 3 == 0   ? fullRecord()
                          : i % 3 == 1 ? minimalRecord()
                                       : hostileRecord("many " + std::to_string(i) + " \xFF");
        r.id = "claude:many-" + std::to_string(i);
        // Ties the content to the number in the id, so records mixed up while pieces are joined
        // would not compare equal.
        r.turnCount = i;
        many.push_back(std::move(r));
    }
    // A binary plist marker holds a count up to 14 in its low four bits; 15 means that a separate
    // integer follows. Texts of 14 and 15 characters stand on both sides of that step, and 70,000
    // needs a count wider than 16 bits.
    struct Case {
        const char* what;
        std::vector<SessionRecord> records;
    } cases[] = {
        {"no records", {}},
        {"every optional key absent", {everyOptionalAbsent}},
        {"every optional key present", {fullRecord(), withCumulative}},
        {"hostile texts",
         {hostileRecord(std::string("nul\0inside", 10)), hostileRecord("broken \xC3\x28 \xFF"),
          hostileRecord("\xF0\x9F\x98\x80 beyond the plane \xE2\x80\xA6"),
          hostileRecord(std::string(14, 'a')), hostileRecord(std::string(15, 'b')),
          hostileRecord(std::string(64, 'c')), hostileRecord(std::string(65, 'd')),
          hostileRecord(std::string(70'000, 'e'))}},
        {"many records", many},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        const auto path = folder.path() / "index.plist";
        // The first path holds a byte that is not valid UTF-8, so cleaning has to reach the cursor
        // keys as well as the record texts.
        const IndexStore::IndexFile saved(c.records, {{"/a \xFF.jsonl", FileCursor{1, 2, 3}},
                                                      {"/b.jsonl", FileCursor{~0ull, 0, 7}}});
        ASSERT_TRUE(IndexStore::save(saved, path.string())) << c.what;
        std::vector<SessionRecord> expected;
        for (const auto& r : c.records) expected.push_back(cleaned(r));

        const auto ours = IndexStore::load(path.string());
        ASSERT_TRUE(ours.has_value()) << c.what;
        EXPECT_EQ(byID(ours->records), byID(expected)) << c.what;
        using Cursors = std::map<std::string, FileCursor>;
        // The invalid byte is expected back as the three bytes EF BF BD, the UTF-8 form of the
        // replacement character U+FFFD.
        const Cursors cursors{{"/a \xEF\xBF\xBD.jsonl", FileCursor{1, 2, 3}},
                              {"/b.jsonl", FileCursor{~0ull, 0, 7}}};
        EXPECT_EQ(ours->cursors, cursors) << c.what;

        // A second, independent reader parses the same bytes. A mistake made alike by our writer
        // and our reader would cancel out in the check above, but not here.
        const auto reference = PlistCodec::readWithLibplist(readBytes(path));
        ASSERT_TRUE(reference.has_value()) << c.what;
        const KeyedDecoder root(*reference);
        EXPECT_EQ(root.required<std::int64_t>("schemaVersion"), 3) << c.what;
        std::vector<SessionRecord> viaLibplist;
        for (const auto& record : *root.value("records").asArray()) {
            viaLibplist.push_back(SessionRecord::decode(record));
        }
        EXPECT_EQ(byID(viaLibplist), byID(expected)) << c.what;
        EXPECT_EQ(root.required<Cursors>("cursors"), cursors) << c.what;
    }
}

TEST(IndexStore, EveryTruncationAndMutationIsRefusedOrLoadsWithoutFault) {
    // Thousands of rewrites: in memory where the system offers it.
    TemporaryFolder folder(fs::is_directory("/dev/shm") ? fs::path("/dev/shm")
                                                        : fs::temp_directory_path());
    const auto path = folder.path() / "index.plist";
    ASSERT_TRUE(IndexStore::save(sampleFile(), path.string()));
    const std::string original = readBytes(path);
    // Goes from the empty file to one byte short of the whole. A binary plist ends in a 32-byte
    // trailer that locates everything else, so any cut damages it and no prefix may load.
    for (std::size_t length = 0; length < original.size(); ++length) {
        writeBytes(path, original.substr(0, length));
        EXPECT_FALSE(IndexStore::load(path.string()).has_value()) << length;
    }
    // The fixed seed repeats the same mutations on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(17);
    std::size_t loaded = 0;
    for (int i = 0; i < 3'000; ++i) {
        std::string mutated = original;
        // Changes one to four bytes. Positions may coincide and a new byte may equal the old one,
        // so a few files can come out less damaged than drawn, or not at all.
        for (int n = std::uniform_int_distribution<int>(1, 4)(random); n > 0; --n) {
            const auto at =
                std::uniform_int_distribution<std::size_t>(0, mutated.size() - 1)(random);
            mutated[at] = static_cast<char>(random());
        }
        writeBytes(path, mutated);
        // Either answer is right; what matters is that neither reads outside the file.
        loaded += IndexStore::load(path.string()).has_value();
    }
    // At least one mutated file has to load, which shows that the damage also gets past the first
    // checks and into the decoding. A read outside the file would appear as a crash or a sanitizer
    // report, not as a failed expectation.
    EXPECT_GT(loaded, 0u);
}

TEST(IndexStore, RefusesWhatIsNoIndexWithoutReadingOrWaiting) {
    TemporaryFolder folder;
    const auto fifo = folder.path() / "fifo.plist";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nothing ever writes to this pipe, and a plain open for reading waits for a writer. A load
    // that opened it that way would hang here instead of failing.
    EXPECT_FALSE(IndexStore::load(fifo.string()).has_value());

    // Sparse files: one beyond any index we write, one below it whose trailer is damaged.
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    // The first size is 1,073,741,825 bytes, one more than 1 GiB. The second is 900 MiB, or
    // 943,718,400 bytes.
    for (const auto& [name, size] : {std::pair{"huge.plist", (std::uint64_t{1} << 30) + 1},
                                     std::pair{"sparse.plist", std::uint64_t{900} << 20}}) {
        const auto path = folder.path() / name;
        writeBytes(path, "bplist00");
        // Growing the file fills it with zeros, so it keeps a valid header but ends in a trailer
        // of zeros. Where the file system supports holes, this takes almost no disk space.
        fs::resize_file(path, size);
        EXPECT_FALSE(IndexStore::load(path.string()).has_value()) << name;
    }
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    // Linux reports this peak in kilobytes, so the bound is 64 MiB. Reading either file into
    // memory would add hundreds of megabytes. The value is the highest since the process started,
    // so the difference shows growth beyond that earlier peak.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KB of peak RSS";
}

TEST(IndexStore, LoadsAnIndexInTheXmlFormat) {
    TemporaryFolder folder;
    const auto path = folder.path() / "index.plist";
    // Used for both ledger keys of the record below.
    const std::string ledger = "<dict><key>buckets</key><dict/></dict>";
    // Written by hand rather than by our encoder, so it tests reading alone. The record leaves out
    // optional keys such as the prompts and dates, and the cursor has neither fingerprint nor
    // mtime, so a file without them must still load.
    writeBytes(path,
               R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
               "<key>schemaVersion</key><integer>3</integer>"
               "<key>savedAt</key><date>2024-01-02T03:04:05Z</date>"
               "<key>cursors</key><dict><key>/a.jsonl</key><dict><key>inode</key><integer>1"
               "</integer><key>offset</key><integer>2</integer><key>size</key><integer>3"
               "</integer></dict></dict>"
               "<key>records</key><array><dict>"
               "<key>agent</key><string>codex</string><key>fallbackLedger</key>" +
                   ledger +
                   "<key>filesChanged</key><array/><key>hasCompletionSignals</key><true/>"
                   "<key>id</key><string>codex:x</string><key>isSubagent</key><false/>"
                   "<key>ledger</key>" +
                   ledger +
                   "<key>pendingTools</key><array/><key>phase</key><string>streaming</string>"
                   "<key>recentMessages</key><array/><key>recentToolIDs</key><array/>"
                   "<key>sessionId</key><string>x</string><key>sourcePath</key><string>/a.jsonl"
                   "</string><key>toolCounts</key><dict/><key>turnCount</key><integer>4</integer>"
                   "</dict></array></dict></plist>");
    const auto loaded = IndexStore::load(path.string());
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->records.size(), 1u);
    EXPECT_EQ(loaded->records[0].id, "codex:x");
    EXPECT_EQ(loaded->records[0].phase, ActivityPhase::streaming);
    EXPECT_EQ(loaded->records[0].turnCount, 4);
    EXPECT_EQ(loaded->cursors.at("/a.jsonl"), (FileCursor{1, 2, 3}));
    // 2024-01-02 begins at 1,704,153,600 seconds, and 03:04:05 adds 11,045. Whole seconds are
    // exact in a double, so no tolerance is needed.
    EXPECT_EQ(loaded->savedAt.secondsSince1970, 1'704'164'645.0);
}
