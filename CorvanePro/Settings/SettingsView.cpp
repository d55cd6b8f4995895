/*
 * Puts a row of exclusive tab buttons over a stack of pages and builds each page when it is first
 * asked for. A click goes to setTab(), which records the tab, checks its button and shows what
 * page() returns; page() calls makePage() only while the tab's slot is empty. The model is held by
 * reference and must outlive the view, while the actions and the resolved environment are kept
 * here and passed on to the pages that need them.
 */
#include "CorvanePro/Settings/SettingsView.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "CorvanePro/Settings/AboutView.h"
#include "CorvanePro/Settings/FoldersSettingsView.h"
#include "CorvanePro/Settings/FormWidgets.h"
#include "CorvanePro/Settings/GeneralSettingsView.h"
#include "CorvanePro/Settings/NotificationSettingsView.h"
#include "CorvanePro/Settings/PermissionsSettingsView.h"
#include "CorvanePro/Settings/PricingSettingsView.h"
#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"

namespace corvane {
namespace {

// The enumerators count up from 0, so general gives 0 and about gives 5, which fits the six slots
// of buttons_ and built_. A seventh tab would need larger arrays.
std::size_t indexOf(SettingsTab tab) { return static_cast<std::size_t>(tab); }

// A tab item: its symbol over its label, tinted in the accent colour while selected.
class TabButton : public QToolButton {
public:
    explicit TabButton(SettingsTab tab) : tab_(tab) {
        setCheckable(true);
        setAutoRaise(true);
        setText(label(tab));
        setObjectName(QStringLiteral("settings-tab-") + QString::fromUtf8(rawValue(tab)));
        setAccessibleName(label(tab));
        setFixedSize(84, 54);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Draws the whole item without calling the base class, so the style's own button look does not
    // appear. The plate under a checked tab is stronger than under a hovered one, and a checked
    // tab stays at 0.08 when the mouse is over it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& colors = palette();
        if (isChecked() || underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(
                Palette::withOpacity(Palette::primary(colors), isChecked() ? 0.08 : 0.04));
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 7, 7);
        }
        const QColor ink = isChecked() ? Palette::accent(colors) : Palette::secondary(colors);
        // Centres the 22 wide symbol: in a button 84 wide it starts at (84 - 22) / 2 = 31.
        Icons::paint(painter, QRectF((width() - 22) / 2.0, 7, 22, 22), symbol(tab_), ink);
        const TextStyle style{11, isChecked() ? QFont::DemiBold : QFont::Normal};
        style.draw(painter, QRectF(0, 33, width(), 16), Qt::AlignHCenter, text(),
                   isChecked() ? Palette::primary(colors) : Palette::secondary(colors));
    }

private:
    SettingsTab tab_;
};

// Paints the background first and the one pixel line at the bottom edge second, as the background
// would cover it.
class TabBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::secondaryBackground(palette()));
        painter.fillRect(QRectF(0, height() - 1, width(), 1), Palette::separator(palette()));
    }
};

}  // namespace

// Resolving the environment once here means that the pages get callable parts even when the caller
// passes none.
SettingsView::SettingsView(AppModel& model, SettingsActions actions,
                           SettingsEnvironment environment, QWidget* parent)
    : QWidget(parent),
      model_(model),
      actions_(std::move(actions)),
      environment_(environment.resolved()),
      pages_(new QStackedWidget) {
    setObjectName(QStringLiteral("settings"));
    applyWindowLook(*this);
    setFixedSize(width, height);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new TabBar;
    auto* items = new QHBoxLayout(bar);
    items->setContentsMargins(12, 6, 12, 6);
    items->setSpacing(2);
    items->addStretch(1);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (const SettingsTab tab : allCases<SettingsTab>()) {
        auto* button = new TabButton(tab);
        buttons_[indexOf(tab)] = button;
        group->addButton(button);
        items->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, tab] { setTab(tab); });
    }
    items->addStretch(1);
    column->addWidget(bar);
    column->addWidget(pages_, 1);
    // Runs last because it needs the tab's button and the page stack. General is the one page
    // built at once.
    setTab(SettingsTab::general);
}

// setChecked() does not emit clicked, so a call from code does not come back here through the
// button's connection.
void SettingsView::setTab(SettingsTab tab) {
    tab_ = tab;
    buttons_[indexOf(tab)]->setChecked(true);
    pages_->setCurrentWidget(page(tab));
}

QAbstractButton* SettingsView::tabButton(SettingsTab tab) const { return buttons_[indexOf(tab)]; }

QWidget* SettingsView::page(SettingsTab tab) {
    // A reference into built_, so the assignment below fills the slot and later calls return the
    // same widget.
    QWidget*& built = built_[indexOf(tab)];
    if (!built) {
        built = makePage(tab);
        built->setObjectName(QStringLiteral("settings-page-") + QString::fromUtf8(rawValue(tab)));
        // The stack becomes the page's parent and so deletes it. Adding a page does not switch to
        // it; setTab() does that.
        pages_->addWidget(built);
    }
    return built;
}

QWidget* SettingsView::currentPage() const { return pages_->currentWidget(); }

QWidget* SettingsView::makePage(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return new GeneralSettingsView(model_, actions_, environment_);
        case SettingsTab::notifications:
            return new NotificationSettingsView(model_, actions_);
        case SettingsTab::folders:
            return new FoldersSettingsView(model_, environment_);
        case SettingsTab::pricing:
            return new PricingSettingsView(model_, environment_);
        case SettingsTab::permissions:
            return new PermissionsSettingsView(actions_, environment_.isWindowControlAvailable);
        case SettingsTab::about:
            return new AboutView;
    }
    // A value outside the enumerators gets an empty widget, so page() has no null to store.
    return new QWidget;
}

}  // namespace corvane
