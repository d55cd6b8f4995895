/*
 * Puts a title and a dimmed subtitle on one baseline, with the subtitle's label and stored value
 * changed together in one setter.
 */
#include "CorvanePro/MainWindow/SectionHeader.h"

#include <QHBoxLayout>
#include <QLabel>

#include "CorvanePro/MainWindow/TextLabels.h"
#include "CorvanePro/Style/Palette.h"

namespace corvane {

SectionHeader::SectionHeader(const QString& title, std::optional<QString> subtitle, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(TextLabels::plain(title, TextStyle::title3().weighted(QFont::DemiBold), this),
                      0, Qt::AlignBaseline);
    subtitle_ = TextLabels::plain({}, TextStyle::callout(), this);
    TextLabels::setColor(subtitle_, Palette::secondary(palette()));
    layout->addWidget(subtitle_, 0, Qt::AlignBaseline);
    layout->addStretch(1);
    // Runs last because the setter needs the label created above.
    setSubtitle(std::move(subtitle));
}

void SectionHeader::setSubtitle(std::optional<QString> subtitle) {
    // Hidden rather than just emptied, so the layout reserves no room for it. The value is moved
    // only after both lines have read it.
    subtitle_->setVisible(subtitle.has_value());
    subtitle_->setText(subtitle.value_or(QString()));
    subtitleText_ = std::move(subtitle);
}

}  // namespace corvane
