/*
 * Lays out a dialog of fixed size: the icon beside selectable texts, with an OK button below. The
 * static functions hold the texts, and title() serves twice, as the window title and as the
 * measure for the least width.
 */
#include "CorvanePro/Shell/AboutBox.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "CorvanePro/Style/AppIcon.h"
#include "CorvanePro/Style/Typography.h"

namespace corvane {
namespace {

constexpr int iconSize = 64;
// A title bar needs room beyond its text for the window manager's buttons.
constexpr int titleBarAllowance = 160;

QLabel* label(const QString& text, const TextStyle& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(style.font());
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(title());
    setWindowIcon(AppIcon::icon());
    setObjectName(QStringLiteral("about"));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("about-icon"));
    // The pixmap is made for the screen's pixel ratio, while the fixed size below keeps the label
    // at 64 by 64.
    icon->setPixmap(AppIcon::pixmap(iconSize, devicePixelRatioF()));
    icon->setFixedSize(iconSize, iconSize);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(label(QStringLiteral("Corvane Pro"), {18, QFont::DemiBold}, this));
    texts->addWidget(label(versionText(), TextStyle::callout(), this));
    texts->addSpacing(6);
    texts->addWidget(label(descriptionText(), TextStyle{13}, this));
    // Takes up spare height, so the texts stay together at the top, level with the icon.
    texts->addStretch();

    auto* top = new QHBoxLayout;
    top->setSpacing(18);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 16);
    layout->setSpacing(18);
    layout->addLayout(top);
    layout->addWidget(buttons);

    // A title 120 pixels wide asks for a box at least 280 wide. expandedTo() takes the larger of
    // each dimension, so the 0 leaves the height to the layout. This comes after the layout is
    // filled, since sizeHint() depends on its contents.
    const int titleWidth = QFontMetrics(font()).horizontalAdvance(title()) + titleBarAllowance;
    setFixedSize(sizeHint().expandedTo(QSize(titleWidth, 0)));
}

QString AboutBox::title() { return QStringLiteral("About Corvane Pro"); }

// The macro must expand to a string literal, because it is joined to the text before it at compile
// time.
QString AboutBox::versionText() { return QStringLiteral("Version " CORVANE_VERSION); }

QString AboutBox::descriptionText() {
    return QStringLiteral("Keeps an eye on the AI coding agents you run on this computer.");
}

}  // namespace corvane
