// The CPU the collapsed marlet costs while one session works: the panel shown offscreen, the
// pulse of its status dot running, its clock moving on every second, CPU time over 10 s read
// from /proc/self/stat.
//
//   idle_panel_bench [SECONDS] [--strip FILE]
//
// --strip writes the bar's left end, enlarged, at sixteen moments of one pulse, one under the
// other: a PNG to compare the pulse's look between two builds (the grabs cost CPU of their own).

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "CorvanePro/Components/StatusDot.h"
#include "CorvanePro/Marlet/MarletRootView.h"
#include "CorvanePro/Marlet/MarletState.h"
#include "bench/CpuTime.h"
#include "tests/CorvanePro/Support/ViewFixture.h"

namespace {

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

// Grabs the panel around its status dot sixteen times a pulse and writes them as one image.
class PulseStrip : public QObject {
public:
    PulseStrip(QWidget& panel, QRect area, QString file)
        : panel_(panel), area_(area), file_(std::move(file)) {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { grab(); });
        timer_.start(corvane::StatusDot::pulsePeriodMs(corvane::SessionStatus::working) / count);
    }

private:
    static constexpr int count = 16;
    static constexpr int zoom = 8;

    void grab() {
        const QImage image = panel_.grab(area_).toImage();
        if (strip_.isNull()) {
            strip_ = QImage(image.width() * zoom, image.height() * zoom * count,
                            QImage::Format_ARGB32_Premultiplied);
            strip_.fill(Qt::transparent);
        }
        QPainter(&strip_).drawImage(
            QPoint(0, grabbed_ * image.height() * zoom),
            image.scaled(image.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        if (++grabbed_ < count) return;
        timer_.stop();
        std::printf("%s: %s\n", qPrintable(file_), strip_.save(file_) ? "written" : "not written");
    }

    QWidget& panel_;
    QRect area_;
    QString file_;
    QTimer timer_;
    QImage strip_;
    int grabbed_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::stod(argv[1]) : 10.0;
    const QString stripFile = argc > 3 && std::string(argv[2]) == "--strip" ? argv[3] : QString();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    using namespace corvane;
    testing::ViewFixture fixture;
    fixture.model->replaceSessions(
        {testing::makeSession("s1", AgentKind::claude, SessionStatus::working, "payments-api",
                              "Refactor the retry loop", 1.25)});
    MarletState state(MarletGeometry::fallback());
    MarletRootView root(*fixture.model, state,
                        {[] {}, [](const SessionSnapshot&) {}, [] {}, [] {}, [](int) {}});
    // The working clock shown in the bar changes every second, as it does on a desktop.
    QTimer clockTicks;
    QObject::connect(&clockTicks, &QTimer::timeout, [&] { fixture.clock->advance(1); });
    clockTicks.start(1000);
    const QSizeF size = root.shapeSize();
    root.resize(static_cast<int>(std::ceil(size.width())),
                static_cast<int>(std::ceil(size.height())));
    root.show();

    PaintCounter counter;
    auto* dot = root.findChild<StatusDot*>();
    if (dot) dot->installEventFilter(&counter);
    std::unique_ptr<PulseStrip> strip;
    if (!stripFile.isEmpty()) {
        auto* bar = root.findChild<QWidget*>(QStringLiteral("marlet-collapsed"));
        if (bar)
            strip = std::make_unique<PulseStrip>(
                root, QRect(bar->geometry().topLeft(), QSize(40, bar->height())), stripFile);
    }

    double start = 0;
    QElapsedTimer wall;
    // A second to settle (first paints, fonts), then the measured span.
    QTimer::singleShot(1000, [&] {
        start = bench::cpuSeconds();
        wall.start();
        counter.frames = 0;
        QTimer::singleShot(static_cast<int>(seconds * 1000), [&] {
            const double used = bench::cpuSeconds() - start;
            // A loaded machine ends the span late; the rates are over the time that passed.
            const double span = static_cast<double>(wall.elapsed()) / 1000;
            std::printf(
                "collapsed panel, one working session, %.1f s: %.3f s CPU = %.2f %% of one "
                "core; status dot %s, %d frames painted (%.1f per second)\n",
                span, used, 100 * used / span, dot && dot->isPulsing() ? "pulsing" : "not pulsing",
                counter.frames, counter.frames / span);
            app.quit();
        });
    });
    return app.exec();
}
