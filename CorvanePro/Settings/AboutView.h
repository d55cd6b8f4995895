#pragma once
// The About tab: the icon, name, version, tagline, the privacy and cost notes and the trademark
// notice.

#include <QString>
#include <QWidget>
#include <optional>

namespace corvane {

class AboutView : public QWidget {
public:
    // "Version 2.3 (45)"; a missing or empty part reads "1.0.0", respectively "1".
    static QString versionText(const std::optional<QString>& shortVersion,
                               const std::optional<QString>& build);
    // The line for this build (CORVANE_VERSION, CORVANE_BUILD).
    static QString versionText();

    explicit AboutView(QWidget* parent = nullptr);
};

}  // namespace corvane
