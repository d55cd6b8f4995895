#pragma once
// The screenshot and capture modes: the program's own views over a private demo model, rendered
// at twice their point size into PNG files. No monitor runs, nothing is notified and the user's
// settings and files stay untouched: the demo model lives in a temporary folder of its own,
// deleted at the end. Main thread only.

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CorvaneKit/Support/Date.h"
#include "CorvanePro/Marlet/MarletGeometry.h"

class QWidget;

namespace corvane {

class AppModel;

namespace ScreenshotRunner {

enum class Appearance { light, dark };

struct Entry {
    QString fileName;
    // Absent: the view's own fitting size.
    std::optional<QSizeF> size;
    Appearance appearance = Appearance::light;
    bool transparent = false;
    std::function<std::unique_ptr<QWidget>()> view;
};

// Render the entries of the mode into `folder` (created as needed), then call `done` with the
// paths of the files written, in entry order; empty when none was.
void renderScreenshots(const QUrl& folder, const std::function<void(const QStringList&)>& done);
void renderCaptures(const QUrl& folder, const std::function<void(const QStringList&)>& done);

// The four composed scenes and the five plain views.
std::vector<Entry> screenshotEntries(AppModel& model, Date now);
std::vector<Entry> captureEntries(AppModel& model, Date now);

// Where a run keeps its files: the system's temporary folder and the settings folder.
struct Folders {
    std::filesystem::path temporary;
    QString settings;

    static Folders standard();
};

// The demo model over a fresh folder of mode 0700 under `folders.temporary`, handed back through
// `folder`; none when no such folder could be made. Its settings are the screenshots' suite in
// `folders.settings`, emptied first.
std::unique_ptr<AppModel> makeDemoModel(std::filesystem::path& folder, Date now,
                                        const Folders& folders = Folders::standard());

// Today at 10:24 local time; now when that moment cannot be formed.
Date demoNow(Date now);

// Deletes the folder and everything in it; errors are ignored.
void removeFolder(const std::filesystem::path& folder);

// The panel of the capture: expanded around a notch on a 1512 × 982 screen with a 37-point bar.
MarletGeometry captureGeometry();
// The expanded panel's size for the sessions on show, the height rounded up.
QSizeF captureMarletSize(const AppModel& model, Date now);

// The PNG of `view` at twice `size` (else its fitting size, rounded up) with the fixed palette
// of `appearance`; transparent leaves what the view does not paint clear. None when it fails.
std::optional<QByteArray> renderPNG(QWidget& view, std::optional<QSizeF> size,
                                    Appearance appearance, bool transparent);

}  // namespace ScreenshotRunner
}  // namespace corvane
