#pragma once
// Renders of views for tests: grabbed images, compared and written as PNG files under the build
// folder for a person to look at.

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QString>
#include <QWidget>

namespace corvane::testing {

inline QImage render(QWidget& widget) {
    widget.ensurePolished();
    // Layouts settle before a real paint; a grab does not wait for the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Writes `image` as <renders folder>/<name>.png and returns the path; empty when writing failed.
inline QString writeRender(const QImage& image, const QString& name) {
    const QString folder = QStringLiteral(CORVANE_RENDERS_DIR);
    if (!QDir().mkpath(folder)) return {};
    const QString path = folder + QStringLiteral("/") + name + QStringLiteral(".png");
    return image.save(path) ? path : QString();
}

}  // namespace corvane::testing
