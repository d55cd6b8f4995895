// Saves that fail part way, as on a full disk or a failing device: the previous file stays whole,
// the failure is said once, the next save tries again, and the monitor keeps running.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "CorvaneKit/Monitor/IndexStore.h"
#include "CorvaneKit/Pricing/PricingStore.h"
#include "CorvaneKit/Support/FileWrite.h"
#include "MonitorTestSupport.h"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Hidden files are listed too, so a temporary file left beside the target would show up in the
// set.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

SessionRecord record(const std::string& id) {
    SessionRecord r("claude:" + id, AgentKind::claude, id, "/home/u/.claude/projects/p/" + id);
    r.firstPrompt = "Fix the build";
    return r;
}

// The two arguments for FileWrite::failNextWriteAt: where the write breaks off and which errno it
// reports.
struct WriteFault {
    std::uint64_t at;
    int error;
};

const WriteFault faults[] = {{0, ENOSPC}, {1, EIO}, {40, ENOSPC}, {300, EIO}};

class FailedWrites : public ::testing::TestWithParam<WriteFault> {};

// Each TEST_P below runs once per fault, so two tests and four faults make eight runs.
INSTANTIATE_TEST_SUITE_P(Faults, FailedWrites, ::testing::ValuesIn(faults));

TEST_P(FailedWrites, AnIndexSaveKeepsThePreviousFileAndTheNextSaveSucceeds) {
    TemporaryFolder folder;
    const std::string path = folder.path("index.plist");
    // This save has to come before the fault is set, as it provides the intact file to compare
    // with.
    ASSERT_TRUE(IndexStore::save(IndexStore::IndexFile({record("a")}, {}), path));
    const std::string previous = contents(path);
    const IndexStore::IndexFile larger({record("a"), record("b"), record("c")},
                                       {{"/l.jsonl", FileCursor{1, 2, 3}}});

    // The fault is used up by one write, so set it directly before the save it is meant for. The
    // second save below succeeds without any reset.
    FileWrite::failNextWriteAt(GetParam().at, GetParam().error);
    // saveReporting returns the errno of the failure, or 0 when the file was written.
    EXPECT_EQ(IndexStore::saveReporting(larger, path), GetParam().error);
    EXPECT_EQ(contents(path), previous);
    EXPECT_EQ(namesIn(folder.root()), std::set<std::string>{"index.plist"});

    EXPECT_EQ(IndexStore::saveReporting(larger, path), 0);
    EXPECT_EQ(IndexStore::load(path)->records.size(), 3u);
}

TEST_P(FailedWrites, APricingSaveThrowsAndKeepsThePreviousFile) {
    TemporaryFolder folder;
    const fs::path path = folder.path("pricing.json");
    PricingTable table = PricingStore::bundledDefaults();
    PricingStore::save(table, path);
    const std::string previous = contents(path);
    // Makes the new content differ from the old; otherwise a file wrongly replaced would look the
    // same as one kept.
    table.updated = "later";

    FileWrite::failNextWriteAt(GetParam().at, GetParam().error);
    try {
        PricingStore::save(table, path);
        // ADD_FAILURE records the failure without throwing, so the checks after the try block
        // still run.
        ADD_FAILURE() << "the save reported success";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code().value(), GetParam().error);
    }
    EXPECT_EQ(contents(path), previous);
    EXPECT_EQ(namesIn(folder.root()), std::set<std::string>{"pricing.json"});

    PricingStore::save(table, path);
    EXPECT_EQ(PricingStore::decode(contents(path)).updated, "later");
}

TEST(SessionMonitorSaveFaults, AFullDiskIsSaidOnceAndTheNextSaveWritesTheIndex) {
    MonitorHarness h;
    h.claudeLog("p", "a", ClaudeLines::turn("a", "/p", h.clock->now(), "m"));
    auto monitor = h.started();
    // The index as it stands after the start, with session a alone. The failed save must leave
    // these bytes as they are.
    const std::string saved = contents(h.indexPath());

    const std::string b = h.claudeLog("p", "b", ClaudeLines::turn("b", "/p", h.clock->now(), "m"));
    h.events.deliver({b});
    // Set after the log is written and before the tick, so that the index save made by that tick
    // is the write that fails.
    FileWrite::failNextWriteAt(64, ENOSPC);
    h.clock->advance(20);
    monitor->tickNow();
    EXPECT_EQ(contents(h.indexPath()), saved);
    // The problem is looked for one tick after the failed save, in the latest update.
    h.clock->advance(5);
    monitor->tickNow();
    const auto problem = h.updates.last().indexingProblem;
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("No space left on device"), std::string::npos);
    // Marks where the updates already checked end, so the loop below looks at later ones only.
    const std::size_t updatesSoFar = h.updates.count();

    // Still running: a new log is read while the index waits for its next save.
    const std::string c = h.claudeLog("p", "c", ClaudeLines::turn("c", "/p", h.clock->now(), "m"));
    h.events.deliver({c});
    h.clock->advance(5);
    monitor->tickNow();
    EXPECT_TRUE(monitor->snapshot("claude:c"));
    for (const auto& update : h.updates.since(updatesSoFar))
        EXPECT_EQ(update.indexingProblem, problem) << "one state, not a message per tick";

    // By now 30 s have passed since the failure (5 + 5 + 20), and the save has been tried again.
    // The file holds a, b and the c that was read in between.
    h.clock->advance(20);
    monitor->tickNow();
    EXPECT_EQ(IndexStore::load(h.indexPath())->records.size(), 3u);
    h.clock->advance(5);
    monitor->tickNow();
    // A successful save clears the problem, which shows in the update of the following tick.
    EXPECT_FALSE(h.updates.last().indexingProblem);
}

TEST(SessionMonitorSaveFaults, AnIndexPathHeldByAFolderIsTriedAgainEveryTenMinutes) {
    MonitorHarness h;
    // A folder stands where the index file belongs, so the save made at the start already fails.
    fs::create_directories(h.indexPath());
    h.claudeLog("p", "a", ClaudeLines::turn("a", "/p", h.clock->now(), "m"));
    auto monitor = h.started();
    ASSERT_TRUE(h.updates.last().indexingProblem);
    EXPECT_NE(h.updates.last().indexingProblem->find("is a folder"), std::string::npos);

    // The obstacle is removed right away, so any early retry would succeed and create the file.
    // Its absence through the loop, from 20 s to 580 s, proves that none was made.
    fs::remove(h.indexPath());
    for (int elapsed = 20; elapsed < 600; elapsed += 20) {
        h.clock->advance(20);
        monitor->tickNow();
        ASSERT_FALSE(fs::exists(h.indexPath())) << elapsed << " s after the failed save";
    }
    // This step brings the time since the failed save to 600 s, when the retry is due.
    h.clock->advance(20);
    monitor->tickNow();
    ASSERT_TRUE(fs::is_regular_file(h.indexPath()));
    EXPECT_EQ(IndexStore::load(h.indexPath())->records.size(), 1u);
    h.clock->advance(5);
    monitor->tickNow();
    EXPECT_FALSE(h.updates.last().indexingProblem);
}

TEST(SessionMonitorSaveFaults, StaleTemporariesOfKilledSavesAreRemovedAtStart) {
    MonitorHarness h;
    // A leftover is removed when its name is ".index.plist." plus exactly six letters or digits,
    // which fits the first two. The others have seven characters, a hyphen, another file's name or
    // no such form, and they must stay.
    for (const char* name : {".index.plist.Ab12Cd", ".index.plist.000000", ".index.plist.Ab12Cde",
                             ".index.plist.Ab-2Cd", ".pricing.json.Ab12Cd", "notes.txt"})
        h.home.write(std::string("support/") + name, "left over");
    h.claudeLog("p", "a", ClaudeLines::turn("a", "/p", h.clock->now(), "m"));
    auto monitor = h.started();
    // The index.plist in the expected set was not among the leftovers; the start itself wrote it.
    EXPECT_EQ(namesIn(h.home.path("support")),
              (std::set<std::string>{"index.plist", ".index.plist.Ab12Cde", ".index.plist.Ab-2Cd",
                                     ".pricing.json.Ab12Cd", "notes.txt"}));
}

}  // namespace
}  // namespace corvane::test
