// The screenshot and capture modes as processes: headless with no platform chosen, no display
// and no session bus, in private folders.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/CorvanePro/Support/QtPrinters.h"

namespace corvane {
namespace {

// Limit for each run of the program, not for a whole test.
constexpr int runDeadlineMs = 60000;

// What one image must look like. transparent tells whether its bottom corners are clear or filled;
// the centre must be opaque either way.
struct Expected {
    const char* name;
    QSize pixels;  // empty: the popup's fitting size, checked by shape only
    bool transparent;
};

// Each test gets a fresh root_ whose folders reach the program through its environment. run()
// starts the program and returns its output lines, checkImages() holds those lines and the files
// against the expected images, and entries() tells what was left in a folder.
class ScreenshotProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        for (const char* folder : {"home", "tmp", "config", "data", "cache", "run"}) {
            ASSERT_TRUE(QDir().mkpath(root_.filePath(folder)));
        }
        // The XDG rules require the runtime folder to be open to its owner alone, mode 0700.
        QFile::setPermissions(root_.filePath("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment_.insert("HOME", root_.filePath("home"));
        environment_.insert("TMPDIR", root_.filePath("tmp"));
        environment_.insert("XDG_CONFIG_HOME", root_.filePath("config"));
        environment_.insert("XDG_DATA_HOME", root_.filePath("data"));
        environment_.insert("XDG_CACHE_HOME", root_.filePath("cache"));
        environment_.insert("XDG_RUNTIME_DIR", root_.filePath("run"));
        environment_.insert("XDG_DOCUMENTS_DIR", root_.filePath("home/Documents"));
        // These could be inherited from the environment of the test run; without them the program
        // has to choose a platform by itself.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY",
                                 "DBUS_SESSION_BUS_ADDRESS", "CORVANE_TEST_MODE"}) {
            environment_.remove(name);
        }
    }

    // Runs the program in `mode` into `folder`; answers its standard output, split in lines.
    QStringList run(const QString& mode, const QString& folder, int expectedStatus = 0) {
        QProcess process;
        process.setProcessEnvironment(environment_);
        // Error output goes to the test's own, so warnings cannot mix with the lines that are
        // compared.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral(CORVANE_PRO_EXECUTABLE), {mode, folder});
        // False on a timeout or a failed start. EXPECT is used because ASSERT cannot leave a
        // function that returns a value; a program still running is killed when process is
        // destroyed.
        EXPECT_TRUE(process.waitForFinished(runDeadlineMs));
        std::printf("%s took %lld ms\n", mode.toUtf8().constData(),
                    static_cast<long long>(timer.elapsed()));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), expectedStatus);
        return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    // Hidden files and subfolders are included, so no leftover goes unnoticed, and the names are
    // sorted because the iterator promises no order.
    QStringList entries(const QString& folder) const {
        QStringList names;
        QDirIterator it(root_.filePath(folder),
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) names << QDir(root_.filePath(folder)).relativeFilePath(it.next());
        names.sort();
        return names;
    }

    void checkImages(const QString& folder, const std::vector<Expected>& expected,
                     const QString& prefix, const QStringList& output) {
        // The output must name the files in the order of expected and nothing else, so a stray
        // line fails as well.
        QStringList lines;
        for (const Expected& e : expected) lines << prefix + folder + '/' + e.name;
        EXPECT_EQ(output, lines);
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.name);
            const QImage image(folder + '/' + e.name);
            ASSERT_FALSE(image.isNull());
            // A size of {} is QSize(-1, -1), which counts as empty. The popup's height may vary,
            // so it need only be even.
            if (!e.pixels.isEmpty()) {
                EXPECT_EQ(image.size(), e.pixels);
            } else {
                EXPECT_EQ(image.width(), 760);
                EXPECT_EQ(image.height() % 2, 0);
            }
            // Pixel positions start at 0: an image of 936 x 696 has its last pixel at (935, 695).
            const int right = image.width() - 1;
            const int bottom = image.height() - 1;
            EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 255);
            for (const QPoint corner : {QPoint(0, bottom), QPoint(right, bottom)}) {
                EXPECT_EQ(image.pixelColor(corner).alpha(), e.transparent ? 0 : 255);
            }
        }
    }

    std::map<QString, QByteArray> digests(const QString& folder) const {
        std::map<QString, QByteArray> result;
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            QFile file(folder + '/' + name);
            if (!file.open(QIODevice::ReadOnly)) continue;
            result[name] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
        }
        return result;
    }

    QTemporaryDir root_;
    QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
};

TEST_F(ScreenshotProcessTest, BothModesRenderTheirImagesAndLeaveNothingBehind) {
    const QString shots = root_.filePath("out/shots");
    const QString caps = root_.filePath("out/caps");
    const std::vector<Expected> screenshots{
        {"1-marlet.png", {2560, 1600}, false},
        {"4-menu-bar.png", {2560, 1600}, false},
    };
    const std::vector<Expected> captures{
        {"marlet.png", {936, 696}, true},
        {"menu-bar.png", {}, false},
    };
    // The run is an argument, so it has ended before checkImages opens the files. SetUp makes no
    // out folder; the program has to create it.
    checkImages(shots, screenshots, "SCREENSHOT: ", run("--screenshots", shots));
    checkImages(caps, captures, "CAPTURE: ", run("--captures", caps));

    EXPECT_EQ(entries("tmp"), QStringList());
    const QStringList settings{"Corvane", "Corvane/app.corvane.pro.screenshots.ini"};
    // The settings file is allowed here but not demanded.
    for (const QString& entry : entries("config"))
        EXPECT_TRUE(settings.contains(entry)) << entry.toStdString();
    EXPECT_EQ(entries("data"), QStringList());
    EXPECT_EQ(entries("home"), QStringList());

    // A second run writes the same pixels over the first.
    const auto first = digests(caps);
    run("--captures", caps);
    EXPECT_EQ(digests(caps), first);
    EXPECT_EQ(entries("tmp"), QStringList());
}

// A plain file named out sits where a folder is needed, so out/caps cannot be created. The program
// must then list nothing, exit with 1 and still leave its temporary folder empty.
TEST_F(ScreenshotProcessTest, NothingWrittenIsNothingListedAndFails) {
    QFile blocker(root_.filePath("out"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(run("--captures", root_.filePath("out/caps"), 1), QStringList());
    EXPECT_EQ(entries("tmp"), QStringList());
}

}  // namespace
}  // namespace corvane
