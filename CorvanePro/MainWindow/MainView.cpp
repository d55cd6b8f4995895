/*
 * Puts the sidebar column and a page holder side by side in a splitter and shows one page at a
 * time. The window state drives it: its sectionChanged signal runs showSection, which discards the
 * old page, builds the one for the new section and sets the window title. The file manager is kept
 * in a field so that a History page created later still gets it.
 */
#include "CorvanePro/MainWindow/MainView.h"

#include <QSplitter>
#include <QVBoxLayout>

#include "CorvanePro/MainWindow/CostsView.h"
#include "CorvanePro/MainWindow/HistoryView.h"
#include "CorvanePro/MainWindow/OverviewView.h"
#include "CorvanePro/MainWindow/Sidebar.h"
#include "CorvanePro/MainWindow/SidebarFooter.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Services/Jump/DesktopLayer.h"
#include "CorvanePro/Style/Palette.h"

namespace corvane {

MainView::MainView(AppModel& model, MainWindowState& state, std::optional<Date> fixedNow,
                   bool renderingScreenshot, QWidget* parent)
    : QWidget(parent),
      model_(model),
      state_(state),
      fixedNow_(fixedNow),
      renderingScreenshot_(renderingScreenshot) {
    setMinimumSize(minimumContentWidth, minimumContentHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);
    layout->addWidget(splitter_);

    auto* column = new QWidget(splitter_);
    column->setObjectName(QStringLiteral("sidebar-column"));
    column->setMinimumWidth(sidebarMinimumWidth);
    column->setMaximumWidth(sidebarMaximumWidth);
    // A plain child widget paints no background of its own, so without this the sidebar colour set
    // in the palette would not show.
    column->setAutoFillBackground(true);
    QPalette sidebarPalette = column->palette();
    sidebarPalette.setColor(QPalette::Window, Palette::secondaryBackground(palette()));
    column->setPalette(sidebarPalette);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    // The static sidebar gets the section as a plain value, not the state, so showSection has to
    // pass it each later change.
    if (renderingScreenshot_) {
        screenshotSidebar_ = new ScreenshotSidebar(state_.section(), column);
        sidebar_ = screenshotSidebar_;
    } else {
        sidebar_ = new SidebarList(state_, column);
    }
    columnLayout->addWidget(sidebar_, 1);
    footer_ = new SidebarFooter(model_, fixedNow_, renderingScreenshot_, column);
    columnLayout->addWidget(footer_);

    pageHolder_ = new QWidget(splitter_);
    auto* pageLayout = new QVBoxLayout(pageHolder_);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    splitter_->addWidget(column);
    splitter_->addWidget(pageHolder_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // Starts at 190 for the sidebar and 1040 - 190 = 850 for the page; the stretch factors above
    // give extra window width to the page.
    splitter_->setSizes({sidebarWidth, minimumContentWidth - sidebarWidth});

    connect(&state_, &MainWindowState::sectionChanged, this, &MainView::showSection);
    // No signal announces the section the state already has, so the first page is built by a
    // direct call.
    showSection();
}

MainView::~MainView() = default;

void MainView::setFileManager(std::shared_ptr<const FileManager> files) {
    files_ = std::move(files);
    // The cast is null on the other pages; the stored pointer then waits for the next History
    // page.
    if (auto* history = qobject_cast<HistoryView*>(page_)) history->setFileManager(files_);
}

void MainView::showSection() {
    // The old page may be the sender (a "Show details" click): it goes once its handler returns.
    if (page_) {
        page_->hide();
        page_->setParent(nullptr);
        page_->deleteLater();
        page_ = nullptr;
    }
    switch (state_.section()) {
        case MainSection::overview:
            page_ = new OverviewView(model_, state_, fixedNow_, pageHolder_);
            break;
        case MainSection::history: {
            auto* history = new HistoryView(model_, state_, fixedNow_, pageHolder_);
            history->setFileManager(files_);
            page_ = history;
            break;
        }
        case MainSection::costs:
            page_ = new CostsView(model_, fixedNow_, pageHolder_);
            break;
    }
    pageHolder_->layout()->addWidget(page_);
    if (screenshotSidebar_) screenshotSidebar_->setSelection(state_.section());
    updateTitle();
}

// While the view has no parent, window() is the view itself, so the title set in the constructor
// may miss the real window; it is set again once the view is shown.
void MainView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTitle();
}

void MainView::updateTitle() { window()->setWindowTitle(title(state_.section())); }

}  // namespace corvane
