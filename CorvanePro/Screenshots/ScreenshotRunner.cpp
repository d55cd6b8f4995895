/*
 * Turns lists of entries into PNG files. A run fixes the application style and the time form,
 * builds one demo model in a private folder, then takes the entries in order: set the palette,
 * build the view, render it, write the file. All entries share that model and one demo moment, so
 * their pictures agree with each other. Entries hold functions instead of widgets, so a view comes
 * into being only once its palette is in place and is gone before the next one. Style, palette and
 * time form are process-wide and stay as the run left them.
 */
#include "CorvanePro/Screenshots/ScreenshotRunner.h"

#include <sys/stat.h>

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QStyleFactory>
#include <QWidget>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "CorvaneKit/Notifications/RecordingNotificationSink.h"
#include "CorvaneKit/Support/Clock.h"
#include "CorvaneKit/Support/RandomUUID.h"
#include "CorvanePro/MainWindow/MainView.h"
#include "CorvanePro/MainWindow/MainWindowState.h"
#include "CorvanePro/Marlet/MarletRootView.h"
#include "CorvanePro/Marlet/MarletState.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Screenshots/DemoData.h"
#include "CorvanePro/Screenshots/MarletScene.h"
#include "CorvanePro/Screenshots/MenuBarScene.h"
#include "CorvanePro/Screenshots/WindowScene.h"
#include "CorvanePro/StatusItem/MenuBarContentView.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Support/DisplayTime.h"

namespace corvane::ScreenshotRunner {
namespace {

// Pixels per point in both directions: a scene of 1280 x 800 points becomes an image of 2560 x
// 1600 pixels.
constexpr qreal scale = 2;
const QSizeF sceneSize(1280, 800);
const QSizeF pageSize(1180, 700);

// A folder of our own, never one that was already there: the temporary folder is shared with
// every other user of the machine.
std::optional<std::filesystem::path> makeRunFolder(const std::filesystem::path& temporary) {
    // A new random suffix for each try; after 16 names that were all taken the run gives up.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string suffix = randomUUIDString().substr(0, 6);
        // toupper is undefined for negative values, which a plain char can hold, hence the cast
        // through unsigned char.
        for (char& c : suffix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::filesystem::path folder = temporary / ("CorvaneProScreenshots-" + suffix);
        // mkdir creates and tests in one step: it fails if the name exists in whatever form, links
        // included, and the folder is closed to other users from the start.
        if (::mkdir(folder.c_str(), 0700) == 0) return folder;
        // Only a taken name is worth another try; a missing parent or a lack of permission would
        // fail the same way again.
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

// The screenshots' own suite; where that cannot be used, one inside the run's folder, never the
// user's own settings.
std::unique_ptr<AppSettings> demoSettings(const QString& settingsFolder,
                                          const std::filesystem::path& folder) {
    try {
        return AppSettings::forScreenshots(settingsFolder);
    } catch (const AppSettings::SuiteError&) {
        // This fallback disappears with the run's folder.
        return AppSettings::forScreenshots(QString::fromStdString(folder.string()));
    }
}

// Rounds each side up so that a fractional size loses no content: 612.4 x 300 becomes 613 x 300.
QSize roundedUp(QSizeF size) {
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

// Layouts settle and posted events (layout requests, polish) are handled, all the way down.
void settle(QWidget& view) {
    view.ensurePolished();
    // Activating a layout can post new layout requests for its parents or children, so one pass
    // may not be enough. The count is fixed, so this ends even if a view keeps posting.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        if (view.layout()) view.layout()->activate();
        for (QLayout* layout : view.findChildren<QLayout*>()) layout->activate();
    }
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // A short write counts as a failure too, not only an error return.
    const bool written = file.write(data) == data.size();
    file.close();
    // Checked after closing, because closing is what flushes the bytes still buffered.
    return written && file.error() == QFileDevice::NoError;
}

// A scene over the demo model at the demo moment.
template <class Scene>
std::function<std::unique_ptr<QWidget>()> scene(AppModel& model, Date now) {
    // The model is captured by reference and the moment by value, so an entry must not be used
    // after its model is gone.
    return [&model, now] { return std::make_unique<Scene>(model, now); };
}

using StateBuilder = std::function<std::unique_ptr<MainWindowState>(const AppModel&)>;

StateBuilder onPage(MainSection section) {
    return [section](const AppModel&) { return std::make_unique<MainWindowState>(section); };
}

// The main window's content over the demo model at the demo moment, owning its window state.
QWidget* mainView(AppModel& model, Date now, const StateBuilder& makeState) {
    // Held here until the view exists, so the state is freed if building the view throws; after
    // that the view is its owner.
    std::unique_ptr<MainWindowState> state = makeState(model);
    auto* view = new MainView(model, *state, now, true);
    // Deleted after the pages that watch it.
    state.release()->setParent(view);
    return view;
}

std::function<std::unique_ptr<QWidget>()> window(AppModel& model, Date now, Wallpaper wallpaper,
                                                 StateBuilder makeState) {
    return [&model, now, wallpaper, makeState] {
        return std::make_unique<WindowScene>(QStringLiteral("Corvane Pro"), wallpaper,
                                             [&] { return mainView(model, now, makeState); });
    };
}

std::function<std::unique_ptr<QWidget>()> page(AppModel& model, Date now, StateBuilder makeState) {
    return [&model, now, makeState] {
        return std::unique_ptr<QWidget>(mainView(model, now, makeState));
    };
}

void renderMode(const QUrl& folder, std::vector<Entry> (*entries)(AppModel&, Date),
                const std::function<void(const QStringList&)>& done) {
    // Fixed palettes over one style, so no desktop theme shows through; times read "h:mm AP".
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    DisplayTime::pinTwelveHourForm(true);

    const QString output = folder.toLocalFile();
    // Creates missing parents as well. A failure is not tested here: it shows when the files
    // cannot be opened, and their paths are then left out.
    QDir().mkpath(output);
    // Taken once for the whole run, so sessions, clocks and views all refer to the same moment.
    const Date now = demoNow(SystemClock().now());
    std::filesystem::path temporary;
    QStringList written;
    // The model lives only within this if statement, so it is destroyed before the folder that
    // holds its files is removed below.
    if (std::unique_ptr<AppModel> model = makeDemoModel(temporary, now)) {
        for (const Entry& entry : entries(*model, now)) {
            // Pages take their colours from the palette they are built with.
            QApplication::setPalette(entry.appearance == Appearance::dark ? Palette::dark()
                                                                          : Palette::light());
            const std::unique_ptr<QWidget> view = entry.view();
            const auto data = renderPNG(*view, entry.size, entry.appearance, entry.transparent);
            const QString path = QDir(output).filePath(entry.fileName);
            // An entry that fails is skipped and the rest still run; the result then has fewer
            // paths than there are entries.
            if (data && writeFile(path, *data)) written << path;
        }
    } else {
        std::fprintf(stderr, "Corvane Pro: no private temporary folder could be made.\n");
    }
    // Empty means that no folder was created, so there is nothing to delete.
    if (!temporary.empty()) removeFolder(temporary);
    done(written);
}

}  // namespace

void renderScreenshots(const QUrl& folder, const std::function<void(const QStringList&)>& done) {
    renderMode(folder, &screenshotEntries, done);
}

void renderCaptures(const QUrl& folder, const std::function<void(const QStringList&)>& done) {
    renderMode(folder, &captureEntries, done);
}

std::vector<Entry> screenshotEntries(AppModel& model, Date now) {
    return {
        {QStringLiteral("1-marlet.png"), sceneSize, Appearance::dark, false,
         scene<MarletScene>(model, now)},
        {QStringLiteral("2-history.png"), sceneSize, Appearance::light, false,
         window(model, now, Wallpaper::light, &MainWindowState::historyPreset)},
        {QStringLiteral("3-costs.png"), sceneSize, Appearance::dark, false,
         window(model, now, Wallpaper::dark, onPage(MainSection::costs))},
        {QStringLiteral("4-menu-bar.png"), sceneSize, Appearance::light, false,
         scene<MenuBarScene>(model, now)},
    };
}

std::vector<Entry> captureEntries(AppModel& model, Date now) {
    return {
        {QStringLiteral("marlet.png"), captureMarletSize(model, now), Appearance::dark, true,
         [&model, now] {
             // The holder owns both the state and the view, so the caller has a single widget to
             // keep and delete.
             auto holder = std::make_unique<QWidget>();
             auto* state = new MarletState(captureGeometry(), holder.get());
             state->setExpanded(true);
             auto* view = new MarletRootView(model, *state, {}, now, holder.get());
             view->setGeometry(QRect(QPoint(0, 0), roundedUp(captureMarletSize(model, now))));
             // Whatever the panel leaves unpainted must stay clear in the image.
             holder->setAttribute(Qt::WA_TranslucentBackground);
             return holder;
         }},
        {QStringLiteral("menu-bar.png"), std::nullopt, Appearance::light, false,
         [&model, now] {
             return std::make_unique<MenuBarContentView>(
                 model, MenuBarContentView::Callbacks{{}, {}, {}, {}, [] { return true; }}, now);
         }},
        {QStringLiteral("history.png"), pageSize, Appearance::light, false,
         page(model, now, &MainWindowState::historyPreset)},
        {QStringLiteral("costs.png"), pageSize, Appearance::dark, false,
         page(model, now, onPage(MainSection::costs))},
        {QStringLiteral("overview.png"), pageSize, Appearance::light, false,
         page(model, now, onPage(MainSection::overview))},
    };
}

Folders Folders::standard() {
    // With an error code the lookup reports failure instead of throwing, and /tmp takes its place.
    std::error_code error;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    return {error ? std::filesystem::path("/tmp") : temporary, AppSettings::settingsFolder()};
}

std::unique_ptr<AppModel> makeDemoModel(std::filesystem::path& folder, Date now,
                                        const Folders& folders) {
    const auto created = makeRunFolder(folders.temporary);
    if (!created) return nullptr;
    // Set only once the folder has really been made by this run, since the caller deletes whatever
    // path it finds here.
    folder = *created;
    AppModel::Configuration configuration;
    configuration.paths = {folder};
    configuration.roots = WatchedRoot::defaults(DemoData::home);
    configuration.statusPolicy = {30, 1200, 1800, 10, 120};
    // Inside the run's folder, so the summaries are deleted along with it.
    configuration.summaryFolder = folder / "Summaries";
    configuration.tickInterval = 1.0;
    auto model = std::make_unique<AppModel>(demoSettings(folders.settings, folder), configuration,
                                            std::make_shared<RecordingNotificationSink>());
    // The sessions are handed over directly and after construction; no log file is read for them.
    model->replaceSessions(DemoData::snapshots(now, configuration.summaryFolder));
    return model;
}

Date demoNow(Date now) {
    // Rounded down and not toward zero, so moments before 1970 also land in the right second.
    const auto seconds = static_cast<std::time_t>(std::floor(now.secondsSince1970));
    std::tm parts{};
    if (!localtime_r(&seconds, &parts)) return now;
    parts.tm_hour = 10;
    parts.tm_min = 24;
    parts.tm_sec = 0;
    // Lets mktime work out whether daylight saving holds at 10:24. The flag filled in for the
    // current time may differ on the day the clocks change and would shift the result by an hour.
    parts.tm_isdst = -1;
    const std::time_t morning = std::mktime(&parts);
    // mktime reports failure as -1. Otherwise 18:47:12 becomes 10:24:00 of the same day, and 08:00
    // moves forward to it.
    return morning == static_cast<std::time_t>(-1) ? now : Date(static_cast<double>(morning));
}

void removeFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

MarletGeometry captureGeometry() { return {QRectF(0, 0, 1512, 982), true, 186, 37}; }

QSizeF captureMarletSize(const AppModel& model, Date now) {
    const QSizeF size = captureGeometry().expandedSize(
        static_cast<int>(model.displayedSessions(now)->size()), !model.progress().isComplete);
    return {size.width(), std::ceil(size.height())};
}

std::optional<QByteArray> renderPNG(QWidget& view, std::optional<QSizeF> size,
                                    Appearance appearance, bool transparent) {
    // A view that fixed its own scheme keeps it.
    if (!view.testAttribute(Qt::WA_SetPalette)) {
        view.setPalette(appearance == Appearance::dark ? Palette::dark() : Palette::light());
    }
    // Needed before measuring, as the fitting size depends on finished layouts.
    settle(view);
    // The fitting size within the view's own bounds, as a window would take it.
    if (!size) view.adjustSize();
    const QSize points = roundedUp(size.value_or(QSizeF(view.size())));
    // A view without width or height has nothing to render.
    if (points.isEmpty()) return std::nullopt;
    view.resize(points);
    // The new size reaches the children only through another round of layout.
    settle(view);

    QImage image(points * scale, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    // Must precede the rendering: with the ratio set, painting uses points and fills all the
    // pixels, not just the top left quarter.
    image.setDevicePixelRatio(scale);
    // A new QImage holds undefined pixels, so it is filled even when it is to be transparent.
    image.fill(transparent ? QColor(Qt::transparent) : view.palette().color(QPalette::Window));
    // Leaving out the window background keeps the clear fill visible around the children.
    view.render(&image, QPoint(), QRegion(),
                transparent ? QWidget::DrawChildren
                            : QWidget::DrawWindowBackground | QWidget::DrawChildren);

    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
    return data;
}

}  // namespace corvane::ScreenshotRunner
