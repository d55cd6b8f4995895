/*
 * Checks how process facts are read from a directory laid out like /proc. The fixture writes stat
 * and environ files into a temporary root and hands that root to the table, so pids, parents and
 * times are fixed by the test. The last test reads the real /proc instead and compares the result
 * with what the system says about the running process.
 */
#include "CorvanePro/Services/Jump/ProcProcessTable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/CorvanePro/Support/QtPrinters.h"

namespace corvane {
namespace {

constexpr int boot = 1'700'000'000;

class ProcProcessTableTest : public ::testing::Test {
protected:
    // Process start times count from boot, so the btime line is what turns them into dates.
    void SetUp() override { write("stat", "cpu 1 2 3\nbtime " + QByteArray::number(boot) + "\n"); }

    void write(const QString& relative, const QByteArray& content) {
        const QString path = root_.filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed and flushed when it goes out of scope, so a table created later reads
        // it whole.
        file.write(content);
    }

    // A stat line: the name holds a space and a parenthesis, as names may.
    void addProcess(int pid, int parent, int ttyNumber, long long startTicks) {
        // The terminal number must stay the 7th field and the start time the 22nd, counted with
        // the bracketed name as one field.
        write(QString::number(pid) + "/stat",
              QByteArray::number(pid) + " (my (odd) name) S " + QByteArray::number(parent) +
                  " 1 1 " + QByteArray::number(ttyNumber) + " 0 0 0 0 0 0 0 0 0 0 20 0 1 0 " +
                  QByteArray::number(startTicks) + " 0 0\n");
    }

    QTemporaryDir root_;
};

TEST_F(ProcProcessTableTest, AncestryStartTimeAndTerminal) {
    // Major 136 sits above the low byte and minor 4 in it: 34816 + 4 = 34820.
    addProcess(500, 400, (4 & 0xff) | (136 << 8), 250);  // /dev/pts/4
    addProcess(400, 300, 0, 100);
    addProcess(300, 1, 0, 50);
    const ProcProcessTable table(root_.path());

    // The walk goes 500, 400, 300 and stops before pid 1; a limit of 1 keeps just the nearest
    // parent.
    EXPECT_EQ(table.ancestors(500, 24), (std::vector<std::int32_t>{400, 300}));
    EXPECT_EQ(table.ancestors(500, 1), (std::vector<std::int32_t>{400}));
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    // At 100 ticks a second, 250 ticks are 2.5 seconds after boot.
    EXPECT_EQ(table.startTime(500), Date(boot + 250 / ticks));
    EXPECT_EQ(table.ttyName(500), QString("/dev/pts/4"));
    EXPECT_FALSE(table.ttyName(400));
    EXPECT_FALSE(table.startTime(600));
    EXPECT_FALSE(table.ttyName(600));
}

TEST_F(ProcProcessTableTest, EnvironmentFromItsNulSeparatedFile) {
    static constexpr char content[] =
        "TMUX=/tmp/tmux-1000/default,42,0\0TMUX_PANE=%3\0EQ=a=b\0NOEQUALS\0=novalue\0EMPTY=\0";
    // The length is given because the content holds NULs; the 1 taken off is the terminator the
    // compiler adds.
    write("500/environ", QByteArray(content, sizeof content - 1));
    const ProcProcessTable table(root_.path());
    const auto environment = table.environment(500);
    ASSERT_TRUE(environment);
    EXPECT_EQ(environment->value("TMUX"), "/tmp/tmux-1000/default,42,0");
    EXPECT_EQ(environment->value("TMUX_PANE"), "%3");
    EXPECT_EQ(environment->value("EQ"), "a=b");
    EXPECT_TRUE(environment->contains("EMPTY"));
    // Six entries give four keys: the one without an equals sign and the one without a name are
    // dropped, while an empty value is kept.
    EXPECT_EQ(environment->keys().size(), 4);
    EXPECT_FALSE(table.environment(600));
}

TEST(ProcProcessTable, ReadsThisProcess) {
    const ProcProcessTable table;
    // /proc shows the environment this process started with, which the test runner set up.
    const auto environment = table.environment(::getpid());
    ASSERT_TRUE(environment);
    EXPECT_TRUE(environment->contains("PATH"));
    EXPECT_TRUE(table.startTime(::getpid()));
    const auto parents = table.ancestors(::getpid(), 24);
    ASSERT_FALSE(parents.empty());
    EXPECT_EQ(parents.front(), ::getppid());
}

}  // namespace
}  // namespace corvane
