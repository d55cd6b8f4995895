#pragma once
// One session on one line: agent glyph, project and title, compact status, live timer and cost;
// light on the dark panel (`marlet`) or in the palette's text colours (`standard`). One
// accessibility element named after the agent's session id.

#include <QPalette>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

#include "CorvaneKit/Model/SessionSnapshot.h"

class QPainter;

namespace corvane {

class SessionRow : public QWidget {
    Q_OBJECT

public:
    enum class Style { marlet, standard };

    struct Props {
        SessionSnapshot session;
        Date now;
        Style style = Style::standard;
        std::int64_t subagentCount = 0;
    };

    // Where each part goes in a row's rectangle, and which extras of the name line fit.
    struct Layout {
        QRectF glyph;
        QRectF projectName;
        std::optional<QRectF> subagent;
        std::optional<QRectF> branch;
        QRectF title;
        QRectF badge;
        QRectF timer;
        QRectF cost;
    };

    explicit SessionRow(Props props, QWidget* parent = nullptr);

    const Props& props() const { return props_; }
    void setProps(Props props);
    // Only the timer depends on the time.
    void setNow(Date now);

    static QString accessibilityIdentifier(const SessionSnapshot& session);
    // "Working", "Waiting for input", "Done", "Errored".
    static QString statusText(SessionStatus status);
    // "<project>, <status text>, <cost>".
    static QString accessibilityLabel(const SessionSnapshot& session);
    // "+1 sub-agent", "+3 sub-agents"; none below 1.
    static std::optional<QString> subagentText(std::int64_t count);
    static QString costText(const SessionSnapshot& session);

    static Layout layout(const Props& props, const QRectF& rect);
    static void paint(QPainter& painter, const QRectF& rect, const Props& props,
                      const QPalette& palette);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateAccessibility();

    Props props_;
};

}  // namespace corvane
