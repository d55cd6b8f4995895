#pragma once
// A coloured dot for a session status; while the session is active a ring around it grows and
// fades once per period, from the moment the dot comes on screen with an active status.

#include <QWidget>

#include "CorvaneKit/Model/SessionStatus.h"

class QVariantAnimation;

namespace corvane {

class StatusDot : public QWidget {
public:
    StatusDot(SessionStatus status, double size, QWidget* parent = nullptr);

    SessionStatus status() const { return status_; }
    void setStatus(SessionStatus status);
    double dotSize() const { return size_; }

    // The ring is drawn for working and waiting only.
    bool showsRing() const;
    bool isPulsing() const { return pulse_; }
    double ringScale() const;
    double ringOpacity() const;
    // One grow-and-fade of the ring: 1.6 s working, 1.1 s waiting; 0 for finished statuses.
    static int pulsePeriodMs(SessionStatus status);

    // The widget is larger than the dot, so that the grown ring is not clipped; the dot sits in
    // its centre.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SessionStatus status_;
    double size_;
    bool pulse_ = false;
    QVariantAnimation* animation_;
};

}  // namespace corvane
