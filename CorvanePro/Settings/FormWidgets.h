#pragma once
// The pieces the settings and welcome windows are built from: a switch, grouped-form sections
// (a header over a rounded card whose rows are divided by hairlines), plain-text labels and a
// symbol beside a text.

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <optional>

#include "CorvanePro/Style/Typography.h"

class QHBoxLayout;
class QVBoxLayout;

namespace corvane {

// An on/off switch; `small` is the compact size of the folder rows.
class ToggleSwitch : public QAbstractButton {
public:
    explicit ToggleSwitch(bool small = false, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool small_;
};

// Never rich text: paths, ids and problems are shown as they are.
QLabel* plainLabel(const QString& text, TextStyle style = {},
                   std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
// A label in the secondary text colour that wraps.
QLabel* secondaryText(const QString& text, TextStyle style = {}, QWidget* parent = nullptr);
// A tool tip that shows `text` as it is: Qt would take a text that looks like markup for rich
// text.
QString plainToolTip(const QString& text);
// The monospaced face at `size` points, for paths and model ids.
QFont monospacedFont(double size);
// The light look of the settings, welcome and guide windows: palette, rounded buttons and
// fields, the default button filled in the accent colour.
void applyWindowLook(QWidget& root);
// A symbol drawn in one colour at `size` points.
QLabel* symbolImage(const QString& symbol, const QColor& color, int size,
                    QWidget* parent = nullptr);

// A symbol followed by a text, both in one colour (the text colour when none).
class SymbolLabel : public QWidget {
    Q_OBJECT

public:
    SymbolLabel(const QString& symbol, const QString& text, std::optional<QColor> color,
                TextStyle style = {}, QWidget* parent = nullptr);
    void set(const QString& symbol, const QString& text, std::optional<QColor> color);
    QString symbol() const { return symbol_; }
    QString text() const { return text_->text(); }

private:
    QLabel* image_;
    QLabel* text_;
    TextStyle style_;
    QString symbol_;
};

// One line cut in the middle with "…" when it does not fit, as paths are shown.
class ElidedLabel : public QWidget {
    Q_OBJECT

public:
    explicit ElidedLabel(QFont font = TextStyle{}.font(), bool secondary = true,
                         QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font_;
    bool secondary_;
    QString text_;
};

// One section of a grouped form: an optional header over a card of rows.
class FormSection : public QWidget {
public:
    explicit FormSection(const QString& header = {}, QWidget* parent = nullptr);
    // Appends a row below a hairline (none above the first); returns the row.
    QWidget* addRow(QWidget* row);
    // A text on the left and a control on the right.
    QWidget* addRow(const QString& text, QWidget* control);
    // A row laid out by the caller.
    QHBoxLayout* addLayoutRow();
    // Deletes every row after the first `kept`.
    void truncate(int kept);

private:
    QVBoxLayout* rows_;
};

// A column of sections on the window background, scrolled when taller than its room.
class FormPage : public QWidget {
public:
    explicit FormPage(QWidget* parent = nullptr);
    FormSection* addSection(const QString& header = {});
    QVBoxLayout* column() const { return column_; }

private:
    QVBoxLayout* column_;
};

}  // namespace corvane
