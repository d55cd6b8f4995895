/*
 * Builds a fixed page of labels in one centred column, once, in the constructor. The version line
 * comes from two build macros, which the parameterless versionText() hands to the two-argument
 * overload, where a missing part is replaced. Colours and the pixel ratio are read from the widget
 * while it is being built, so they are the ones in force at that moment.
 */
#include "CorvanePro/Settings/AboutView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "CorvanePro/Settings/FormWidgets.h"
#include "CorvanePro/Style/AppIcon.h"
#include "CorvanePro/Style/Palette.h"

#ifndef CORVANE_VERSION
// A definition given by the build must be a string literal, quotes included, because versionText()
// passes it to QStringLiteral.
#define CORVANE_VERSION ""
#endif
#ifndef CORVANE_BUILD
#define CORVANE_BUILD ""
#endif

namespace corvane {

QString AboutView::versionText(const std::optional<QString>& shortVersion,
                               const std::optional<QString>& build) {
    // The presence test runs first, so an absent value is not dereferenced. "2.3" without a build
    // gives "Version 2.3 (1)".
    const auto orElse = [](const std::optional<QString>& value, const char* fallback) {
        return value && !value->isEmpty() ? *value : QString::fromLatin1(fallback);
    };
    // The two-argument arg() fills both places in one pass, so a "%2" inside the version text
    // would not be taken for a marker.
    return QStringLiteral("Version %1 (%2)").arg(orElse(shortVersion, "1.0.0"), orElse(build, "1"));
}

QString AboutView::versionText() {
    return versionText(QStringLiteral(CORVANE_VERSION), QStringLiteral(CORVANE_BUILD));
}

AboutView::AboutView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(14);
    column->addStretch(1);

    auto* icon = new QLabel;
    icon->setPixmap(AppIcon::pixmap(96, devicePixelRatioF()));
    icon->setFixedSize(96, 96);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    QLabel* name = plainLabel(QStringLiteral("Corvane Pro"), {22, QFont::DemiBold});
    column->addWidget(name, 0, Qt::AlignHCenter);
    QLabel* version = secondaryText(versionText());
    version->setObjectName(QStringLiteral("about-version"));
    column->addWidget(version, 0, Qt::AlignHCenter);

    QLabel* tagline = plainLabel(
        QStringLiteral("Keeps an eye on your AI coding agents from the top of your screen."));
    tagline->setWordWrap(true);
    tagline->setAlignment(Qt::AlignCenter);
    column->addWidget(tagline);

    // The labels added here get their parent widget when addLayout() below attaches this layout to
    // the column.
    auto* notes = new QVBoxLayout;
    notes->setSpacing(4);
    const QColor secondary = Palette::secondary(palette());
    notes->addWidget(new SymbolLabel(QStringLiteral("lock.fill"),
                                     QStringLiteral("Everything stays on this computer. Corvane "
                                                    "makes no network connections."),
                                     secondary, TextStyle::callout()),
                     0, Qt::AlignHCenter);
    notes->addWidget(new SymbolLabel(QStringLiteral("dollarsign.circle"),
                                     QStringLiteral("Costs are estimates from the pricing table "
                                                    "in Settings."),
                                     secondary, TextStyle::callout()),
                     0, Qt::AlignHCenter);
    column->addLayout(notes);
    column->addSpacing(6);

    QLabel* notice = plainLabel(
        QStringLiteral("Not affiliated with Anthropic, OpenAI or Google. Claude Code, Codex and "
                       "Gemini are trademarks of their owners."),
        TextStyle::caption(), Palette::tertiary(palette()));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignCenter);
    // The same 460 goes into heightForWidth() below. Change both together, or the reserved height
    // belongs to a different wrapping.
    notice->setFixedWidth(460);
    // A centred wrapped label is otherwise laid out one line high.
    notice->setMinimumHeight(notice->heightForWidth(460));
    column->addWidget(notice, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

}  // namespace corvane
