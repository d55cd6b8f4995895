#pragma once
// Small pieces the main window's pages share: a symbol as a label or a borderless button, a
// hairline divider, the row of four figure tiles, and the scrolling page column at most 1100
// wide.

#include <QColor>
#include <QString>
#include <vector>

class QFrame;
class QLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace corvane {
class StatTile;
}

namespace corvane::PageParts {

QLabel* symbol(const QString& name, int size, const QColor& color, QWidget* parent);
QToolButton* symbolButton(const QString& name, int size, const QColor& color, const QString& help,
                          QWidget* parent);
// Inset from the leading edge by `inset`.
QWidget* divider(QWidget* parent, int inset = 0);
QFrame* verticalDivider(QWidget* parent);
// The thin rounded bar at the leading edge of a quote, as tall as its row.
QWidget* quoteBar(const QColor& color, QWidget* parent);
// A row of four equal, still empty tiles added to `column`.
std::vector<StatTile*> tileRow(QVBoxLayout* column, QWidget* parent);
// Removes and deletes every item of `layout`.
void clear(QLayout* layout);

// A frameless scroll area filling `page` whose column, padded by `padding` and at most
// `maximumWidth` wide, keeps to the leading side; returns the column's layout.
QVBoxLayout* scrollingColumn(QWidget* page, int spacing, int padding, int maximumWidth,
                             QScrollArea** area = nullptr);

}  // namespace corvane::PageParts
