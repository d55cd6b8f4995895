/*
 * Builds labels with a fixed text format and adjusts their colour or selectability afterwards; the
 * labels belong to the given parent through Qt's ownership.
 */
#include "CorvanePro/MainWindow/TextLabels.h"

namespace corvane::TextLabels {

QLabel* plain(const QString& text, const TextStyle& style, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(style.font());
    return label;
}

QLabel* rich(const QString& html, const TextStyle& style, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    label->setFont(style.font());
    label->setWordWrap(true);
    // With this off, a clicked link is emitted as a signal instead of being opened by Qt.
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    return label;
}

void setColor(QLabel* label, const QColor& color) {
    // Changes a copy of the label's palette, so its other colours stay.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

void makeSelectable(QLabel* label) {
    // Replaces the flags already set, so a label from rich() would lose its link interaction.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

}  // namespace corvane::TextLabels
