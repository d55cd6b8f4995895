#pragma once
// A mock top bar across the whole scene: the front application's name and menus, then the
// program's own status item (glyph and count), a few system symbols and the clock.

#include <QString>
#include <QWidget>
#include <cstdint>

#include "CorvaneKit/Support/Date.h"

namespace corvane {

class MenuBarMock : public QWidget {
public:
    static constexpr int barHeight = 37;

    MenuBarMock(bool dark, QString appName, Date now, bool highlightStatusItem,
                std::int64_t activeCount, QWidget* parent = nullptr);

    // The status item's count: none below 1.
    static QString countText(std::int64_t activeCount);
    // "Thu 10:24 AM": abbreviated weekday, hour, minute and AM/PM, in local time.
    static QString clockText(Date now);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool dark_;
    QString appName_;
    Date now_;
    bool highlightStatusItem_;
    std::int64_t activeCount_;
};

}  // namespace corvane
