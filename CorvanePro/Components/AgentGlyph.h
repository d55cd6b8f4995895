#pragma once
// An agent's coloured rounded tile with its image in white.

#include <QRectF>
#include <QWidget>

#include "CorvaneKit/Model/AgentKind.h"

class QPainter;

namespace corvane {

class AgentGlyph : public QWidget {
public:
    AgentGlyph(AgentKind agent, double size, QWidget* parent = nullptr);

    AgentKind agent() const { return agent_; }
    // A square tile filling `rect`.
    static void paint(QPainter& painter, const QRectF& rect, AgentKind agent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AgentKind agent_;
};

}  // namespace corvane
