#pragma once
// The panel window: frameless, above other windows, on every workspace, never taking focus, and
// transparent around its shape where a compositor runs (masked to it where none does). It
// reports the pointer entering and leaving it.

#include <QPainterPath>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>

namespace corvane {

class MarletPanel : public QWidget {
public:
    MarletPanel();
    ~MarletPanel() override;

    // Fills the panel; the panel takes ownership.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Position and size; a fractional size is rounded up, the shape inside keeps its own.
    void setFrame(const QRectF& frame);

    // Shows the panel without activating the application or taking focus.
    void orderFront();
    void orderOut();

    // No compositor: the window clips itself to the shape.
    bool usesMask() const { return usesMask_; }
    void setShape(const QPainterPath& shape);

    std::function<void(bool inside)> onHoverChange;
    std::function<void()> onHidden;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    class StackingGuard;

    QWidget* content_ = nullptr;
    bool usesMask_ = false;
    // Puts the panel back on top when the window manager stacks a desktop panel over it.
    std::unique_ptr<StackingGuard> stackingGuard_;
};

}  // namespace corvane
