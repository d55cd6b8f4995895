#pragma once
// A status's image and word, with an optional detail line beside it.

#include <QPalette>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

#include "CorvaneKit/Model/SessionStatus.h"

class QPainter;

namespace corvane {

class StatusBadge : public QWidget {
public:
    struct Props {
        SessionStatus status = SessionStatus::working;
        std::optional<QString> detail;
        bool compact = false;
        // Light detail text for the dark panel.
        bool onDark = false;
    };

    explicit StatusBadge(Props props, QWidget* parent = nullptr);

    const Props& props() const { return props_; }
    void setProps(Props props);

    // "Waiting for input", or "Waiting" when compact; "Errored" / "Error".
    static QString label(SessionStatus status, bool compact);
    // The detail when it is shown: not compact, present, not empty and not the label itself.
    static std::optional<QString> shownDetail(const Props& props);
    static double naturalWidth(const Props& props);
    static double height();
    // Leading-aligned and vertically centred in `rect`; the detail is cut to fit.
    static void paint(QPainter& painter, const QRectF& rect, const Props& props,
                      const QPalette& palette);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateAccessibility();

    Props props_;
};

}  // namespace corvane
