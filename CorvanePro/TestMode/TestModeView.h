#pragma once
// The test-mode window's content: what the golden-path run is doing, its outcome so far and one
// row per finished step with its time, redrawn whenever the runner's state changes. No controls.
// Its frame is fixed; content that grows past it runs off the bottom edge.

#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "CorvanePro/TestMode/TestModeRunner.h"

class QScrollArea;
class QVBoxLayout;

namespace corvane {

// One finished step: its mark, its name over a detail of at most two lines, and its time.
// One accessibility element, "test-step-<name>".
class TestStepRow : public QWidget {
    Q_OBJECT

public:
    explicit TestStepRow(TestModeStep step, QWidget* parent = nullptr);

    const TestModeStep& step() const { return step_; }
    QString symbol() const;
    QString colorName() const;
    // "%.1fs": one digit after the point, then "s".
    static QString formattedSeconds(double seconds);
    // The detail as drawn in a row of that width: at most two lines, the second cut with "…".
    QStringList detailLines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double detailWidth(int width) const;

    TestModeStep step_;
};

class TestModeView : public QWidget {
public:
    static constexpr int fixedWidth = 460;
    static constexpr int fixedHeight = 420;
    static inline const QString caption = QStringLiteral(
        "Test mode uses a temporary folder and a simulated agent. Nothing on your computer is "
        "touched.");

    explicit TestModeView(TestModeRunner& runner, QWidget* parent = nullptr);

    // The result mark: "hourglass" while the run goes on, then "checkmark.seal.fill" or
    // "xmark.seal.fill"; "ErroredColor" after a failure, "DoneColor" otherwise.
    static QString resultSymbol(std::optional<bool> result);
    static QString resultColorName(std::optional<bool> result);

    QLabel* resultIcon() const { return resultIcon_; }
    QLabel* resultText() const { return resultText_; }
    const std::vector<TestStepRow*>& rows() const { return rows_; }

private:
    void showResult();
    void showSteps();

    TestModeRunner& runner_;
    QScrollArea* steps_;
    QWidget* content_;
    QVBoxLayout* layout_;
    QLabel* resultIcon_;
    QLabel* resultText_;
    std::vector<TestStepRow*> rows_;
};

}  // namespace corvane
