#pragma once
// A statistics tile in a card: a labelled big value with an optional caption.

#include <QColor>
#include <QString>
#include <optional>

#include "CorvanePro/Components/CardStyle.h"

namespace corvane {

class StatTile : public CardFrame {
public:
    struct Props {
        QString title;
        // Already formatted.
        QString value;
        std::optional<QString> caption;
        QString symbol;
        QColor tint;
    };

    explicit StatTile(Props props, QWidget* parent = nullptr);

    const Props& props() const { return props_; }
    void setProps(Props props);

    // The tint, except the accent colour, which reads as the primary text colour.
    static QColor valueColor(const QColor& tint, const QPalette& palette);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Props props_;
};

}  // namespace corvane
