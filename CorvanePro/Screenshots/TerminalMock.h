#pragma once
// A mock terminal window with a scripted agent session, as the backdrop of the panel's scene.

#include <QColor>
#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

namespace corvane {

class TerminalMock : public QWidget {
public:
    using Lines = std::vector<std::pair<QString, QColor>>;

    // An agent asking to approve an edit in "weather-app".
    static const Lines& sampleLines();

    explicit TerminalMock(Lines lines, QWidget* parent = nullptr);

    const Lines& lines() const { return lines_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Lines lines_;
};

}  // namespace corvane
