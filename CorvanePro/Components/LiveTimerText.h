#pragma once
// The clock of an active session's current phase, or the length of a finished one, at the time
// it is given; it schedules no redraw of its own.

#include <QColor>
#include <QString>
#include <QWidget>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvanePro/Style/Typography.h"

namespace corvane {

class LiveTimerText : public QWidget {
public:
    LiveTimerText(const SessionSnapshot& session, Date now, QWidget* parent = nullptr);

    void setSession(const SessionSnapshot& session, Date now);
    // No colour of its own: the caller's.
    void setColor(const QColor& color);
    const QString& text() const { return text_; }

    // "4:05" while working or waiting (the current phase), "1h 5m" once finished.
    static QString text(const SessionSnapshot& session, Date now);
    static const TextStyle style;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_;
};

}  // namespace corvane
