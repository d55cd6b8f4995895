#pragma once
// A coloured dot for a session status; while the session is active a ring around it grows and
// fades once per period, from the moment the dot comes on screen with an active status.
//
// The pulse costs what it shows and no more: at most 30 frames a second, each repainting only the
// rectangle of the ring, and none while the dot's window is hidden or fully covered. Each frame of
// a period is drawn once, at the screen's pixel ratio, and afterwards only copied; on a flat
// backdrop the frames are opaque, so that nothing behind the dot is painted again.

#include <QElapsedTimer>
#include <QPixmap>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <vector>

#include "CorvaneKit/Model/SessionStatus.h"

namespace corvane {

class StatusDot : public QWidget {
    Q_OBJECT

public:
    // No more frames a second than this.
    static constexpr int frameIntervalMs = 34;

    StatusDot(SessionStatus status, double size, QWidget* parent = nullptr);

    SessionStatus status() const { return status_; }
    void setStatus(SessionStatus status);
    double dotSize() const { return size_; }

    // The one flat colour behind the whole widget, when there is one: the dot then paints its
    // square itself, and its frames cost no repaint of its parents.
    void setBackdrop(std::optional<QColor> backdrop);
    std::optional<QColor> backdrop() const { return backdrop_; }

    // The ring is drawn for working and waiting only.
    bool showsRing() const;
    bool isPulsing() const { return pulse_; }
    // Whether frames are being drawn: pulsing and on screen.
    bool isAnimating() const { return frameTimer_.isActive(); }
    double ringScale() const;
    double ringOpacity() const;
    // What a frame repaints: the ring at its current size, within the widget.
    QRect ringRect() const;
    // One grow-and-fade of the ring: 1.6 s working, 1.1 s waiting; 0 for finished statuses.
    static int pulsePeriodMs(SessionStatus status);
    // The distinct frames of one period: one per frame interval, and one for a finished status.
    static int frameCount(SessionStatus status);

    // The widget is larger than the dot, so that the grown ring is not clipped; the dot sits in
    // its centre.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The frame of the period the pulse is in now; 0 while it rests.
    int frameIndex() const;
    // How far the ring of a frame has grown and faded, 0 to 1 after easing.
    double progress(int frame) const;
    QRect ringRectOf(int frame) const;
    const QPixmap& frame(int index);
    void forgetFrames();
    void startFrames();
    void stopFrames();
    void nextFrame();
    bool windowIsExposed() const;

    SessionStatus status_;
    double size_;
    bool pulse_ = false;
    std::optional<QColor> backdrop_;
    QTimer frameTimer_;
    QElapsedTimer clock_;
    // Time into the pulse when frames last stopped, so that it resumes where it was.
    qint64 elapsedBeforeMs_ = 0;
    int shownFrame_ = -1;
    QRect lastRingRect_;
    QObject* watchedWindow_ = nullptr;
    // Drawn on first use, for the current status, backdrop and pixel ratio.
    std::vector<QPixmap> frames_;
    qreal framesPixelRatio_ = 0;
};

}  // namespace corvane
