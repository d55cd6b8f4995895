// Named pipes, sockets, devices, link loops, folders and unreadable files where a regular file
// belongs: nothing blocks on them, nothing spins, and a regular file put there later is read.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "CorvaneKit/Support/FileContents.h"
#include "MonitorTestSupport.h"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

// Kinds of item put where a file is expected; each makes one at `path`.
struct Special {
    const char* what;
    std::function<void(const std::string& path)> make;
};

void makeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The socket file stays after its descriptor is closed.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

const Special specials[] = {
    {"named pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    {"socket", makeSocket},
    {"character device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
    {"link loop",
     [](const std::string& p) {
         fs::create_symlink(p + ".other", p);
         fs::create_symlink(p, p + ".other");
     }},
    {"folder", [](const std::string& p) { fs::create_directories(p + "/inside"); }},
};

// Sockets need a short path.
class ShortFolder {
public:
    ShortFolder() {
        char pattern[] = "/tmp/cvs-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    ~ShortFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string path(const std::string& name) const { return root_ + "/" + name; }

private:
    std::string root_;
};

TEST(SafeOpen, ReadsRegularFilesAndLinksToThemOnly) {
    ShortFolder folder;
    const std::string file = folder.path("file");
    std::ofstream(file, std::ios::binary) << "content";
    fs::create_symlink(file, folder.path("link"));
    for (const std::string& path : {file, folder.path("link")}) {
        const auto bytes = readFileBytes(path);
        ASSERT_TRUE(bytes) << path;
        EXPECT_EQ(bytes->view(), "content");
        // The padding a JSON parser reads past the end is there and zero.
        const auto padded = bytes->padded();
        ASSERT_GE(padded.padding(), simdjson::SIMDJSON_PADDING);
        EXPECT_EQ(padded.data()[padded.size()], '\0');
        EXPECT_EQ(readWholeFile(path), "content");
    }
    EXPECT_FALSE(readFileBytes(file, 6)) << "more than the most asked for";
    EXPECT_TRUE(readFileBytes(file, 7));
    EXPECT_FALSE(readFileBytes(folder.path("missing")));

    int n = 0;
    for (const Special& special : specials) {
        SCOPED_TRACE(special.what);
        const std::string path = folder.path("s" + std::to_string(n++));
        special.make(path);
        // A pipe without a writer would block a plain open for good.
        EXPECT_FALSE(openRegularFile(path));
        EXPECT_FALSE(readFileBytes(path));
    }
}

TEST(SafeOpen, AFileWithoutPermissionsIsNotRead) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    ShortFolder folder;
    const std::string file = folder.path("locked");
    std::ofstream(file, std::ios::binary) << "secret";
    fs::permissions(file, fs::perms::none);
    EXPECT_FALSE(readFileBytes(file));
}

// Where each kind of log lives below the default roots.
struct LogPlace {
    const char* what;
    std::string relative;
    std::string id;
    std::string content;
};

std::vector<LogPlace> logPlaces(Date at) {
    return {
        {"Claude Code session", ".claude/projects/p/s1.jsonl", "claude:s1",
         ClaudeLines::turn("s1", "/p", at, "m")},
        {"Gemini chat", ".gemini/tmp/abc/chats/session-x.json", "gemini:session-x",
         R"({"startTime":"2025-06-15T14:00:00Z","messages":[{"id":"u1",)"
         R"("timestamp":"2025-06-15T14:00:01Z","type":"user","content":"hello"}]})"},
        {"prompt history", ".gemini/antigravity-cli/history.jsonl", "gemini:c1",
         R"({"display":"hello","timestamp":1749999000000,"workspace":"/home/u/shop",)"
         R"("conversationId":"c1"})"
         "\n"},
    };
}

// Each special item at each log's place: the first indexing ends, the ticks that follow neither
// update nor save, and once a regular file takes the place it is read.
TEST(SessionMonitorSpecialFiles, AreSkippedWithoutBlockingAndARegularFileLaterIsRead) {
    for (const Special& special : specials) {
        for (const LogPlace& place : logPlaces(Date(1'750'000'000.0))) {
            SCOPED_TRACE(std::string(special.what) + " as " + place.what);
            MonitorHarness h;
            // A socket's path must be short, so it is made elsewhere and linked to.
            ShortFolder outside;
            const std::string path = h.home.path(place.relative);
            fs::create_directories(fs::path(path).parent_path());
            if (std::string_view(special.what) == "socket") {
                special.make(outside.path("socket"));
                fs::create_symlink(outside.path("socket"), path);
            } else {
                special.make(path);
            }

            auto monitor = h.started();
            EXPECT_TRUE(h.updates.last().progress.isComplete);
            EXPECT_FALSE(monitor->snapshot(place.id));
            monitor->tickNow();
            const std::size_t updates = h.updates.count();
            const auto indexStamp = [&]() -> std::optional<fs::file_time_type> {
                if (!fs::exists(h.indexPath())) return std::nullopt;
                return fs::last_write_time(h.indexPath());
            };
            const auto saved = indexStamp();
            for (int i = 0; i < 3; ++i) {
                h.events.deliver({path});
                h.clock->advance(31);
                monitor->tickNow();
            }
            EXPECT_EQ(h.updates.count(), updates) << "nothing to tell";
            EXPECT_EQ(indexStamp(), saved) << "nothing to save";

            fs::remove_all(path);
            h.home.write(place.relative, place.content);
            h.events.deliver({path});
            monitor->sync();
            EXPECT_TRUE(monitor->snapshot(place.id)) << "read once it is a file";
        }
    }
}

// A log read once, then a folder in its place, then a log again: the folder is passed over at
// every look, and the new log is read from its start.
TEST(SessionMonitorSpecialFiles, ALogThatBecomesAFolderAndThenALogAgain) {
    MonitorHarness h;
    const Date t = h.clock->now();
    const std::string path = h.claudeLog("p", "s1", ClaudeLines::turn("s1", "/p", t, "m1"));
    auto monitor = h.started();
    ASSERT_EQ(monitor->snapshot("claude:s1")->turnCount, 1);

    fs::remove(path);
    fs::create_directories(path + "/inside");
    h.events.deliver({path});
    h.clock->advance(5);
    monitor->tickNow();  // the hot check looks at it too
    EXPECT_EQ(monitor->snapshot("claude:s1")->turnCount, 1) << "what was read stays";

    fs::remove_all(path);
    h.claudeLog("p", "s1",
                ClaudeLines::turn("s1", "/p", t, "m2") + ClaudeLines::turn("s1", "/p", t, "m3"));
    h.events.deliver({path});
    monitor->sync();
    EXPECT_EQ(monitor->snapshot("claude:s1")->turnCount, 2) << "read from its start";
}

TEST(SessionMonitorSpecialFiles, AnUnreadableRootOrLogIsPassedOver) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    MonitorHarness h;
    const std::string locked =
        h.claudeLog("p", "s1", ClaudeLines::turn("s1", "/p", h.clock->now(), "m"));
    fs::permissions(locked, fs::perms::none);
    h.home.write(".codex/sessions/2025/01/rollout-a.jsonl", "{}\n");
    fs::permissions(h.codexRoot(), fs::perms::none);
    auto monitor = h.started();
    EXPECT_TRUE(h.updates.last().progress.isComplete);
    EXPECT_FALSE(monitor->snapshot("claude:s1"));
    fs::permissions(h.codexRoot(), fs::perms::owner_all);

    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);
    h.events.deliver({locked});
    monitor->sync();
    EXPECT_TRUE(monitor->snapshot("claude:s1"));
}

TEST(SessionMonitorSpecialFiles, ANamedPipeAtTheIndexDoesNotHoldTheStart) {
    MonitorHarness h;
    fs::create_directories(fs::path(h.indexPath()).parent_path());
    ASSERT_EQ(::mkfifo(h.indexPath().c_str(), 0600), 0);
    h.claudeLog("p", "s1", ClaudeLines::turn("s1", "/p", h.clock->now(), "m"));
    auto monitor = h.started();
    EXPECT_TRUE(monitor->snapshot("claude:s1"));
    // The start's save put a real index in the pipe's place.
    EXPECT_TRUE(fs::is_regular_file(h.indexPath()));
}

}  // namespace
}  // namespace corvane::test
