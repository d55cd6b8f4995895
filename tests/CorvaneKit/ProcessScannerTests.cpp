/*
 * Runs the process scanner against a made-up /proc tree in a temporary folder, so the results do
 * not depend on what is running on the machine. A test describes processes as FakeProcess values,
 * FakeProcTree writes them out in the kernel's file formats, and a scanner rooted at that folder
 * reads them back. The entries must be written before the scan, and the tree must outlive it,
 * because its destructor deletes the folder. The last two tests need no tree: they build
 * AgentProcess values by hand and check the server rule, equality and hashing.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "CorvaneKit/Linux/ProcessScanner.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Written to the tree as btime. A process's start time is this plus its start ticks divided by the
// tick rate.
constexpr double bootSeconds = 1'700'000'000;

// Every field has a default, so a test names just the ones it is about. An absent exe or cwd means
// that no link is created.
struct FakeProcess {
    std::int32_t pid = 0;
    std::string comm{};
    std::optional<std::string> exe{};  // link target; absent for kernel threads
    std::vector<std::string> argv{};
    std::optional<std::string> cwd{};
    std::int32_t parent = 1;
    std::uint32_t ttyNumber = 0;
    std::uint64_t startTicks = 0;
};

// Packs a device number as the stat file holds it: the low 8 bits of the minor at the bottom, the
// major from bit 8, the rest of the minor from bit 20. For (136, 300), 300 is 0x12c, so the parts
// are 0x2c, 0x8800 and 0x100000, together 0x10882c. The major must stay below 4096 or it would run
// into the upper minor bits.
std::uint32_t ttyNumber(std::uint32_t major, std::uint32_t minor) {
    return (minor & 0xff) | (major << 8) | ((minor & ~0xffu) << 12);
}

// A /proc tree of our own making: pid folders with stat, comm, cmdline and the exe and cwd links.
class FakeProcTree {
public:
    FakeProcTree() {
        // mkdtemp replaces the X's in place, so it needs a writable string that ends in them.
        std::string pattern = (fs::temp_directory_path() / "corvane-proc-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        write(root_ / "stat", "cpu  1 2 3\nbtime " + std::to_string(std::int64_t(bootSeconds)) +
                                  "\nprocesses 99\n");
    }
    // remove_all deletes symbolic links without following them, so a real program that an exe link
    // happens to name is left alone.
    ~FakeProcTree() { fs::remove_all(root_); }

    // Add each pid once per tree: create_symlink throws when the link already exists. The link
    // targets need not exist.
    void add(const FakeProcess& p) {
        const fs::path dir = pidFolder(p.pid);
        fs::create_directories(dir);
        write(dir / "comm", p.comm + "\n");
        std::string cmdline;
        // Every argument ends with a NUL, the last one included, so arguments may contain spaces.
        // An empty argv gives an empty file.
        for (const auto& a : p.argv) cmdline += a + '\0';
        write(dir / "cmdline", cmdline);
        write(dir / "stat", statLine(p));
        if (p.exe) fs::create_symlink(*p.exe, dir / "exe");
        if (p.cwd) fs::create_symlink(*p.cwd, dir / "cwd");
    }

    fs::path pidFolder(std::int32_t pid) const { return root_ / std::to_string(pid); }
    // An existing file is truncated, which lets a test replace a stat file that add() wrote.
    static void write(const fs::path& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }

    // The default own pid matches none of the pids used here, so nothing is left out by accident.
    // The user id is that of the test run, which also owns the folders of the tree.
    ProcessScanner scanner(std::int32_t ownPid = 999'999) const {
        return ProcessScanner(root_.string(), ownPid, static_cast<std::uint32_t>(::geteuid()));
    }
    const fs::path& root() const { return root_; }

private:
    // One line in the kernel's field order: pid, name in parentheses, state, parent, group,
    // session, terminal, then two more up to field 9. The name is written unescaped, so it may
    // itself contain spaces and parentheses.
    static std::string statLine(const FakeProcess& p) {
        std::string line = std::to_string(p.pid) + " (" + p.comm + ") S " +
                           std::to_string(p.parent) + " 100 100 " + std::to_string(p.ttyNumber) +
                           " -1 4194560";
        // Fields 10 to 21 are filler that puts the start ticks at field 22, where the scanner
        // looks for them. Changing the count would shift the start time.
        for (int field = 10; field <= 21; ++field) line += " 0";
        line += " " + std::to_string(p.startTicks);
        for (int field = 23; field <= 52; ++field) line += " 0";
        return line + "\n";
    }

    fs::path root_;
};

// The tick rate belongs to the system, so expected start times are worked out from it instead of
// being written as constants.
double ticksPerSecond() { return static_cast<double>(::sysconf(_SC_CLK_TCK)); }

}  // namespace

TEST(ProcessScanner, AgentKindForExecutableNameIsExact) {
    struct Case {
        const char* name;
        std::optional<AgentKind> kind;
    } cases[] = {
        {"claude", AgentKind::claude},
        {"codex", AgentKind::codex},
        {"gemini", AgentKind::gemini},
        {"agy", AgentKind::gemini},
        {"Claude", std::nullopt},
        {"claude.js", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ProcessScanner::agentKind(c.name), c.kind) << c.name;
}

TEST(ProcessScanner, RecognisesAgentsByExecutableKernelNameOrScript) {
    // The cases cover the places an agent's name can come from. In the versioned install both the
    // file name and the kernel name are just "2.0.14", and it still counts as claude. A script
    // name counts when the program is node, bun or deno, but not under a shell. A matching kernel
    // name is enough even for node with another script, yet not for a process without an
    // executable link.
    struct Case {
        const char* what;
        std::string comm;
        std::optional<std::string> exe;
        std::vector<std::string> argv;
        std::optional<AgentKind> kind;
    } cases[] = {
        {"executable name", "claude", "/usr/local/bin/claude", {"claude"}, AgentKind::claude},
        {"codex binary", "codex", "/opt/codex/codex", {"codex"}, AgentKind::codex},
        {"agy binary", "agy", "/usr/bin/agy", {"agy"}, AgentKind::gemini},
        {"name is case-sensitive", "Claude", "/opt/Claude", {"Claude"}, std::nullopt},
        {"versioned install",
         "2.0.14",
         "/home/u/.local/share/claude/versions/2.0.14",
         {"claude"},
         AgentKind::claude},
        {"replaced executable",
         "claude",
         "/usr/bin/claude (deleted)",
         {"claude"},
         AgentKind::claude},
        {"node running codex",
         "node",
         "/usr/bin/node",
         {"node", "/usr/lib/node_modules/@openai/codex/bin/codex"},
         AgentKind::codex},
        {"bun running agy",
         "bun",
         "/home/u/.bun/bin/bun",
         {"bun", "/home/u/.bun/bin/agy"},
         AgentKind::gemini},
        {"deno running claude", "deno", "/usr/bin/deno", {"deno", "claude"}, AgentKind::claude},
        {"node running a server", "node", "/usr/bin/node", {"node", "server.js"}, std::nullopt},
        {"node without a script", "node", "/usr/bin/node", {"node"}, std::nullopt},
        {"shell is no runtime",
         "zsh",
         "/usr/bin/zsh",
         {"zsh", "/usr/local/bin/claude"},
         std::nullopt},
        {"kernel name", "gemini", "/usr/bin/node", {"node", "server.js"}, AgentKind::gemini},
        {"kernel thread", "claude", std::nullopt, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new tree for each case keeps one case's process from showing up in the next one's
        // scan.
        FakeProcTree tree;
        tree.add({.pid = 321, .comm = c.comm, .exe = c.exe, .argv = c.argv, .cwd = "/home/u/p"});
        const auto found = tree.scanner().scan();
        // An empty list is a valid answer and differs from no value, which stands for a failed
        // scan.
        ASSERT_TRUE(found.has_value()) << c.what;
        if (!c.kind) {
            EXPECT_TRUE(found->empty()) << c.what;
            continue;
        }
        ASSERT_EQ(found->size(), 1u) << c.what;
        EXPECT_EQ(found->front().agent, *c.kind) << c.what;
    }
}

TEST(ProcessScanner, DescribesAProcessFromItsProcEntries) {
    FakeProcTree tree;
    // The name holds spaces and closing parentheses, so the parent, terminal and start time come
    // out right only if the fields are counted from the last ")" of the line.
    tree.add({.pid = 4242,
              .comm = "we (ir) d) name",
              .exe = "/usr/bin/claude (deleted)",
              .argv = {"claude", "--resume", "two words", "bad \xff byte"},
              .cwd = "/home/u/my project",
              .parent = 4000,
              .ttyNumber = ttyNumber(136, 3),
              .startTicks = 12'345});

    const auto found = tree.scanner().scan();
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 1u);
    // Two values change on the way: the " (deleted)" mark is cut from the path, and the byte 0xff,
    // which is not valid UTF-8, becomes the replacement character EF BF BD. At 100 ticks per
    // second, 12345 ticks would be 123.45 s after boot.
    const AgentProcess expected{
        4242,
        4000,
        AgentKind::claude,
        "/usr/bin/claude",
        {"claude", "--resume", "two words", "bad \xEF\xBF\xBD byte"},
        "/home/u/my project",
        Date(bootSeconds + 12'345 / ticksPerSecond()),
        "/dev/pts/3",
    };
    EXPECT_EQ(found->front(), expected);
    EXPECT_EQ(tree.scanner().processName(4242), "we (ir) d) name");
}

TEST(ProcessScanner, NamesTheControllingTerminal) {
    // Each major from 136 on carries 256 pseudo terminals, so (137, 2) is 256 + 2 = 258, while a
    // large minor under 136 gives 300 directly. Under major 4, minor 2 is a console and minor 65
    // is serial port 65 - 64 = 1. Zero means no terminal, and (5, 0) gets no name.
    struct Case {
        std::uint32_t ttyNumber;
        std::optional<std::string> name;
    } cases[] = {
        {0, std::nullopt},
        {ttyNumber(136, 0), "/dev/pts/0"},
        {ttyNumber(137, 2), "/dev/pts/258"},
        {ttyNumber(136, 300), "/dev/pts/300"},
        {ttyNumber(4, 2), "/dev/tty2"},
        {ttyNumber(4, 65), "/dev/ttyS1"},
        {ttyNumber(5, 0), std::nullopt},
    };
    FakeProcTree tree;
    std::int32_t pid = 10;
    for (const auto& c : cases) {
        // The pid is raised before use, so each case has its own folder in the shared tree, and
        // bsdInfo below asks for the same one.
        tree.add(
            {.pid = ++pid, .comm = "claude", .exe = "/usr/bin/claude", .ttyNumber = c.ttyNumber});
        const auto info = tree.scanner().bsdInfo(pid);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->tty, c.name) << c.ttyNumber;
    }
}

TEST(ProcessScanner, DescribesWhatItCanReadOfAVanishingProcess) {
    FakeProcTree tree;
    // Only the executable link is left: the rest vanished between the reads.
    fs::create_directories(tree.pidFolder(50));
    fs::create_symlink("/usr/bin/codex", tree.pidFolder(50) / "exe");
    // Gone entirely after the listing.
    fs::create_directories(tree.pidFolder(51));
    // A status line cut short.
    tree.add({.pid = 52, .comm = "gemini", .exe = "/usr/bin/gemini", .argv = {"gemini"}});
    // Overwrites the complete line with one that ends before the terminal and start fields. The
    // parent 1 is still in it, but 0 is expected below: a short line is dropped as a whole, not
    // used in part.
    FakeProcTree::write(tree.pidFolder(52) / "stat", "52 (gemini) S 1 100");

    const auto found = tree.scanner().scan();
    ASSERT_TRUE(found.has_value());
    // Pid 51 has no executable link and is skipped without failing the scan.
    ASSERT_EQ(found->size(), 2u);
    for (const auto& p : *found) {
        EXPECT_EQ(p.parentPID, 0);
        EXPECT_FALSE(p.startedAt.has_value());
        EXPECT_FALSE(p.ttyName.has_value());
    }
    // The order of the scan is not relied upon, so the codex entry is picked by pid.
    const auto& codex = found->front().pid == 50 ? found->front() : found->back();
    EXPECT_EQ(codex.agent, AgentKind::codex);
    EXPECT_TRUE(codex.arguments.empty());
    EXPECT_FALSE(codex.workingDirectory.has_value());
}

TEST(ProcessScanner, LeavesOutItsOwnProcessAndOtherUsersProcesses) {
    FakeProcTree tree;
    tree.add({.pid = 70, .comm = "claude", .exe = "/usr/bin/claude"});
    tree.add({.pid = 71, .comm = "claude", .exe = "/usr/bin/claude"});

    const auto found = tree.scanner(70).scan();
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front().pid, 71);

    // The folders belong to the user running the test, so for another user id nothing matches. The
    // result is an empty list, not a failure.
    const ProcessScanner otherUser(tree.root().string(), 70, ::geteuid() + 1);
    EXPECT_EQ(otherUser.scan(), std::vector<AgentProcess>{});
}

TEST(ProcessScanner, ReadsOnlyPidFoldersAndFailsWithoutAProcessList) {
    FakeProcTree tree;
    // Pid 0 is no process folder, although its entry looks like a claude process in every other
    // way.
    tree.add({.pid = 0, .comm = "claude", .exe = "/usr/bin/claude"});
    fs::create_directories(tree.root() / "self");
    // With a link that would be recognised as claude, only the folder's name keeps it out.
    fs::create_symlink("/usr/bin/claude", tree.root() / "self" / "exe");
    fs::create_directories(tree.root() / "12x");
    EXPECT_EQ(tree.scanner().scan(), std::vector<AgentProcess>{});

    // A root that cannot be listed gives no value, unlike the empty list above.
    const ProcessScanner missing((tree.root() / "absent").string(), 1, ::geteuid());
    EXPECT_FALSE(missing.scan().has_value());
}

TEST(ProcessScanner, ListsAncestorsNearestFirstUpToInit) {
    FakeProcTree tree;
    // These entries have no executable link, as the walk needs nothing but the parent in each stat
    // file.
    tree.add({.pid = 300, .comm = "zsh", .parent = 200});
    tree.add({.pid = 200, .comm = "tmux", .parent = 100});
    tree.add({.pid = 100, .comm = "gnome-terminal-", .parent = 1});
    tree.add({.pid = 400, .comm = "loop", .parent = 400});
    tree.add({.pid = 500, .comm = "orphan", .parent = 450});
    const auto scanner = tree.scanner();

    // From 300 the walk goes to 200, then 100, and stops before pid 1, which is not listed. The
    // second argument caps the length, so 1 leaves just the nearest and 0 leaves none.
    EXPECT_EQ(scanner.ancestors(300, 24), (std::vector<std::int32_t>{200, 100}));
    EXPECT_EQ(scanner.ancestors(300, 1), (std::vector<std::int32_t>{200}));
    EXPECT_TRUE(scanner.ancestors(300, 0).empty());
    // A process that is its own parent ends the walk at once instead of looping.
    EXPECT_TRUE(scanner.ancestors(400, 24).empty());
    // Pid 450 has no entry of its own. It is still listed, because the child names it, and the
    // walk ends there.
    EXPECT_EQ(scanner.ancestors(500, 24), (std::vector<std::int32_t>{450}));
    EXPECT_TRUE(scanner.ancestors(999, 24).empty());
}

TEST(AgentProcess, IsServerForSubcommandsAndFolderlessProcesses) {
    // The subcommand is looked for after argv[0], so a program merely named "mcp-server" is no
    // server. A missing folder or "/" makes a process a server whatever its arguments are.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::optional<std::string> cwd;
        bool isServer;
    } cases[] = {
        {"interactive session", {"codex", "--model", "o3"}, "/home/u/p", false},
        {"app server", {"codex", "app-server"}, "/home/u/p", true},
        {"mcp", {"claude", "mcp", "serve"}, "/home/u/p", true},
        {"subcommand as argv[0] only", {"mcp-server"}, "/home/u/p", false},
        {"case-sensitive", {"codex", "Daemon"}, "/home/u/p", false},
        {"root folder", {"codex"}, "/", true},
        {"no folder", {"codex"}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        AgentProcess p{1, 0, AgentKind::codex, "/usr/bin/codex", c.arguments, c.cwd, {}, {}};
        EXPECT_EQ(p.isServer(), c.isServer) << c.what;
    }
}

TEST(AgentProcess, EqualityAndHashCoverEveryField) {
    const AgentProcess base{7,       1,    AgentKind::gemini, "/usr/bin/agy",
                            {"agy"}, "/p", Date(5),           "/dev/pts/1"};
    auto other = base;
    EXPECT_EQ(other, base);
    // Equal values must hash alike, or unordered containers would fail to find them.
    EXPECT_EQ(std::hash<AgentProcess>()(other), std::hash<AgentProcess>()(base));
    // Clearing the terminal alone has to change both the comparison and the hash.
    other.ttyName.reset();
    EXPECT_NE(other, base);
    EXPECT_NE(std::hash<AgentProcess>()(other), std::hash<AgentProcess>()(base));
    EXPECT_EQ(base.id(), 7);
}
