// The CPU the collapsed marlet costs while one session works: the panel shown offscreen, the
// pulse of its status dot running, CPU time over 10 s read from /proc/self/stat.
//
//   idle_panel_bench [SECONDS]

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "CorvanePro/Components/StatusDot.h"
#include "CorvanePro/Marlet/MarletRootView.h"
#include "CorvanePro/Marlet/MarletState.h"
#include "tests/CorvanePro/Support/ViewFixture.h"

namespace {

// User and system time of this process so far, in seconds.
double cpuSeconds() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command, whose name may hold spaces, are counted from its ")".
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) {
            stime = std::stod(field);
            break;
        }
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Counts the frames the dot paints.
class PaintCounter : public QObject {
public:
    int frames = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++frames;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::stod(argv[1]) : 10.0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    using namespace corvane;
    testing::ViewFixture fixture;
    fixture.model->replaceSessions(
        {testing::makeSession("s1", AgentKind::claude, SessionStatus::working, "payments-api",
                              "Refactor the retry loop", 1.25)});
    MarletState state(MarletGeometry::fallback());
    MarletRootView root(*fixture.model, state,
                        {[] {}, [](const SessionSnapshot&) {}, [] {}, [] {}, [](int) {}},
                        testing::referenceNow);
    const QSizeF size = root.shapeSize();
    root.resize(static_cast<int>(std::ceil(size.width())),
                static_cast<int>(std::ceil(size.height())));
    root.show();

    PaintCounter counter;
    auto* dot = root.findChild<StatusDot*>();
    if (dot) dot->installEventFilter(&counter);

    double start = 0;
    // A second to settle (first paints, fonts), then the measured span.
    QTimer::singleShot(1000, [&] {
        start = cpuSeconds();
        counter.frames = 0;
        QTimer::singleShot(static_cast<int>(seconds * 1000), [&] {
            const double used = cpuSeconds() - start;
            std::printf(
                "collapsed panel, one working session, %.0f s: %.3f s CPU = %.2f %% of one "
                "core; status dot %s, %d frames painted (%.1f per second)\n",
                seconds, used, 100 * used / seconds,
                dot && dot->isPulsing() ? "pulsing" : "not pulsing", counter.frames,
                counter.frames / seconds);
            app.quit();
        });
    });
    return app.exec();
}
