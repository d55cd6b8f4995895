#pragma once
// The About box: the application icon, the name, the version and what the program does, sized to
// show all of it and its title.

#include <QDialog>

namespace corvane {

class AboutBox final : public QDialog {
public:
    explicit AboutBox(QWidget* parent = nullptr);

    static QString title();
    static QString versionText();
    static QString descriptionText();
};

}  // namespace corvane
