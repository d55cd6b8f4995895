/*
 * Draws the sidebar rows in one shared routine, used by the live buttons and by the static
 * screenshot widget, so both look alike. In the live list a click goes to the window state, whose
 * change signal comes back and checks the matching row; a section changed elsewhere takes the same
 * way back. The list keeps a reference to the state, which must outlive it.
 */
#include "CorvanePro/MainWindow/Sidebar.h"

#include <QPainter>
#include <QVBoxLayout>

#include "CorvaneKit/Support/RawValue.h"
#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Style/Typography.h"

namespace corvane {
namespace {

constexpr double sidePadding = 10;
constexpr double topPadding = 10;
constexpr int rowSpacing = 2;

QColor titleColor(const QPalette& palette) {
    // A window background with lightness below 128 of 255 counts as dark and gets near-white text,
    // any other gets near-black.
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    return QColor::fromRgbF(dark ? 0.92f : 0.10f, dark ? 0.92f : 0.10f, dark ? 0.92f : 0.10f);
}

}  // namespace

void SidebarRowLook::paint(QPainter& painter, const QRectF& rect, MainSection section,
                           bool selected, const QPalette& palette) {
    // Callers may draw several rows with one painter, so pen, brush and render hints are restored
    // at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Palette::accent(palette);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawRoundedRect(rect, radius, radius);
    }
    const QRectF icon(rect.left() + padding, rect.top(), iconWidth, rect.height());
    Icons::paint(painter, icon.adjusted(2, 6, -2, -6), symbol(section),
                 selected ? QColor(Qt::white) : accent);
    // For a row 150 wide starting at 0, the icon spans 8 to 28, and the text starts at 35 and is
    // 150 - 8 - 28 - 7 = 107 wide.
    const QRectF text(icon.right() + spacing, rect.top(),
                      rect.right() - padding - icon.right() - spacing, rect.height());
    TextStyle::body().draw(painter, text, Qt::AlignLeft, title(section),
                           selected ? QColor(Qt::white) : titleColor(palette));
    painter.restore();
}

SidebarRow::SidebarRow(MainSection section, QWidget* parent)
    : QAbstractButton(parent), section_(section) {
    const std::string_view raw = rawValue(section);
    setObjectName(QStringLiteral("sidebar-") +
                  QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())));
    setAccessibleName(title(section));
    setText(title(section));
    setCheckable(true);
    // Rows with the same parent exclude each other: checking one unchecks the previous one, and
    // clicking the checked row leaves it checked.
    setAutoExclusive(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SidebarRow::sizeHint() const { return QSize(150, static_cast<int>(SidebarRowLook::height)); }

void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    SidebarRowLook::paint(painter, QRectF(rect()), section_, isChecked(), palette());
}

SidebarList::SidebarList(MainWindowState& state, QWidget* parent) : QWidget(parent), state_(state) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(sidePadding, topPadding, sidePadding, 0);
    layout->setSpacing(rowSpacing);
    for (const MainSection section : allCases<MainSection>()) {
        auto* row = new SidebarRow(section, this);
        rows_.push_back(row);
        layout->addWidget(row);
        // Choosing the current page changes nothing: the setter compares.
        connect(row, &QAbstractButton::clicked, this,
                [this, section] { state_.setSection(section); });
    }
    layout->addStretch(1);
    // Runs after the loop because it looks the row up in rows_. setChecked does not emit clicked,
    // so following the state never writes back to it.
    select(state_.section());
    connect(&state_, &MainWindowState::sectionChanged, this, [this] { select(state_.section()); });
}

SidebarRow* SidebarList::row(MainSection section) const {
    for (SidebarRow* r : rows_) {
        if (r->section() == section) return r;
    }
    return nullptr;
}

void SidebarList::select(MainSection section) {
    // A section without a row leaves the current selection as it is.
    if (SidebarRow* r = row(section)) r->setChecked(true);
}

ScreenshotSidebar::ScreenshotSidebar(MainSection selection, QWidget* parent)
    : QWidget(parent), selection_(selection) {}

void ScreenshotSidebar::setSelection(MainSection selection) {
    if (selection == selection_) return;
    selection_ = selection;
    update();
}

void ScreenshotSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Repeats the live list's layout by hand with the same constants: rows start at y = 10, 40, 70
    // and so on, 28 high with gaps of 2.
    double y = topPadding;
    for (const MainSection section : allCases<MainSection>()) {
        const QRectF row(sidePadding, y, width() - 2 * sidePadding, SidebarRowLook::height);
        SidebarRowLook::paint(painter, row, section, section == selection_, palette());
        y += SidebarRowLook::height + rowSpacing;
    }
}

}  // namespace corvane
