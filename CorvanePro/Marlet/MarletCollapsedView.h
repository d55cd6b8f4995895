#pragma once
// The collapsed panel: how many agents are busy, whether one waits, and the longest working
// clock or today's cost; wrapped around the camera housing or as a pill. A click opens it.

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvanePro/Marlet/MarletGeometry.h"

namespace corvane {

class AppModel;
class StatusDot;

class MarletCollapsedView : public QWidget {
    Q_OBJECT

public:
    // What the bar shows, computed from its inputs.
    struct Content {
        // Working or waiting: a status dot; otherwise the product glyph.
        std::optional<SessionStatus> dot;
        // The running count, or "Idle".
        QString count;
        bool idle = true;
        // "agent" / "agents", in the pill only and only while any run.
        std::optional<QString> agentsWord;
        enum class Trailing { waiting, clock, cost };
        Trailing trailing = Trailing::cost;
        QString trailingText;
        QString accessibilitySummary;
    };

    static std::optional<SessionStatus> dominantStatus(
        const std::vector<SessionSnapshot>& sessions);
    static QString accessibilitySummary(const std::vector<SessionSnapshot>& sessions);
    static Content content(const std::vector<SessionSnapshot>& sessions, Date now, double todayCost,
                           bool hasNotch);

    MarletCollapsedView(AppModel& model, QWidget* parent = nullptr);

    void setInputs(const MarletGeometry& geometry, const std::vector<SessionSnapshot>& sessions,
                   Date now);
    const Content& content() const { return content_; }
    // What the panel paints behind the bar, in the bar's coordinates.
    void setFill(const QPainterPath& shape, const QColor& color);

    // A single click anywhere on the bar.
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Parts {
        QRectF mark;
        QRectF count;
        std::optional<QRectF> agentsWord;
        QRectF trailing;
    };
    Parts parts() const;
    // Measures the parts and places the dot.
    void layOut();
    QRegion changedArea(const Content& before, const Parts& placedBefore) const;

    AppModel& model_;
    MarletGeometry geometry_;
    Content content_;
    Parts parts_;
    QPainterPath fill_;
    QColor fillColor_;
    StatusDot* dot_;
};

}  // namespace corvane
