#pragma once
// The main window's content: the sidebar with its footer beside the page the window state
// names. Leaving a page drops it, so its filters, sort and range start afresh when it returns.

#include <QWidget>
#include <memory>
#include <optional>

#include "CorvaneKit/Support/Date.h"
#include "CorvanePro/MainWindow/MainWindowState.h"

class QSplitter;

namespace corvane {

class AppModel;
class FileManager;
class SidebarFooter;
class SidebarList;
class ScreenshotSidebar;

class MainView : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumContentWidth = 1040;
    static constexpr int minimumContentHeight = 620;
    static constexpr int sidebarMinimumWidth = 170;
    static constexpr int sidebarMaximumWidth = 240;
    static constexpr int sidebarWidth = 190;

    // With `fixedNow` every page and the footer show that time; `renderingScreenshot` draws the
    // static sidebar and the footer in fixed greys.
    MainView(AppModel& model, MainWindowState& state, std::optional<Date> fixedNow = std::nullopt,
             bool renderingScreenshot = false, QWidget* parent = nullptr);
    ~MainView() override;

    // Where logs and projects are revealed; the desktop's file manager unless replaced.
    void setFileManager(std::shared_ptr<const FileManager> files);

    QWidget* page() const { return page_; }
    QWidget* sidebar() const { return sidebar_; }
    SidebarFooter* footer() const { return footer_; }
    QSplitter* splitter() const { return splitter_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showSection();
    void updateTitle();

    AppModel& model_;
    MainWindowState& state_;
    std::optional<Date> fixedNow_;
    bool renderingScreenshot_;
    std::shared_ptr<const FileManager> files_;
    QSplitter* splitter_;
    QWidget* sidebar_ = nullptr;
    ScreenshotSidebar* screenshotSidebar_ = nullptr;
    SidebarFooter* footer_;
    QWidget* pageHolder_;
    QWidget* page_ = nullptr;
};

}  // namespace corvane
