#pragma once
// The labels of the main window's pages. Texts from logs are always shown as plain text (a QLabel
// would guess rich text); only markup the program builds itself is shown rich.

#include <QColor>
#include <QLabel>
#include <QString>

#include "CorvanePro/Style/Typography.h"

namespace corvane::TextLabels {

QLabel* plain(const QString& text, const TextStyle& style, QWidget* parent);
// Word-wrapped, selectable, links reported through linkActivated.
QLabel* rich(const QString& html, const TextStyle& style, QWidget* parent);
void setColor(QLabel* label, const QColor& color);
// Selectable by mouse and keyboard.
void makeSelectable(QLabel* label);

}  // namespace corvane::TextLabels
