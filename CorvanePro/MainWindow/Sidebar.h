#pragma once
// The main window's sidebar: one row per page, the selected one filled with the accent colour.
// The live list selects pages through the window state; the screenshot form draws the same rows
// without any interaction.

#include <QAbstractButton>
#include <QWidget>
#include <vector>

#include "CorvanePro/MainWindow/MainWindowState.h"

namespace corvane {

struct SidebarRowLook {
    static constexpr double height = 28;
    static constexpr double radius = 6;
    static constexpr double iconWidth = 20;
    static constexpr double spacing = 7;
    static constexpr double padding = 8;

    static void paint(QPainter& painter, const QRectF& rect, MainSection section, bool selected,
                      const QPalette& palette);
};

// A page's row in the live list, named "sidebar-<raw value>".
class SidebarRow : public QAbstractButton {
    Q_OBJECT

public:
    SidebarRow(MainSection section, QWidget* parent);
    MainSection section() const { return section_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MainSection section_;
};

// The live list: choosing a row sets the state's section; the state's section is always the one
// row selected.
class SidebarList : public QWidget {
public:
    SidebarList(MainWindowState& state, QWidget* parent);
    SidebarRow* row(MainSection section) const;

private:
    void select(MainSection section);

    MainWindowState& state_;
    std::vector<SidebarRow*> rows_;
};

// The static drawing of the sidebar for screenshots.
class ScreenshotSidebar : public QWidget {
public:
    ScreenshotSidebar(MainSection selection, QWidget* parent);
    void setSelection(MainSection selection);
    MainSection selection() const { return selection_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MainSection selection_;
};

}  // namespace corvane
