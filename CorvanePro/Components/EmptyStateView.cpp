/*
 * Stacks a symbol, a title and a wrapped message as one block centred in the widget. Measuring and
 * painting share contentHeight and messageRect, so a change to the stacking order or gaps must be
 * made there and in paintEvent together.
 */
#include "CorvanePro/Components/EmptyStateView.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Style/Typography.h"

namespace corvane {
namespace {

constexpr double padding = 30;
constexpr double spacing = 10;
constexpr double symbolSide = 34;
const TextStyle titleStyle = TextStyle::headline();
const TextStyle messageStyle = TextStyle::callout();

double messageHeight(const QString& message, double width) {
    // Uses the wrapping and font of the later drawText, so the measured height fits; 10000 just
    // leaves room for many lines.
    const QRectF bounds = messageStyle.metrics().boundingRect(
        QRectF(0, 0, width, 10000), Qt::AlignHCenter | Qt::TextWordWrap, message);
    return std::ceil(bounds.height());
}

}  // namespace

EmptyStateView::EmptyStateView(QString symbol, QString title, QString message, QWidget* parent)
    : QWidget(parent),
      symbol_(std::move(symbol)),
      title_(std::move(title)),
      message_(std::move(message)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Reads the members, as the parameters have been moved from.
    setAccessibleName(title_);
    setAccessibleDescription(message_);
}

double EmptyStateView::contentHeight(double width) const {
    return symbolSide + spacing + titleStyle.lineHeight() + spacing +
           messageHeight(message_, width);
}

QRectF EmptyStateView::messageRect(QSizeF size) const {
    // A view 500 wide gives 440, capped to 360; one 40 wide gives -20, raised to 0.
    const double width = std::clamp(size.width() - 2 * padding, 0.0, maxMessageWidth);
    const double height = contentHeight(width);
    // Negative when the view is shorter than the block, which then overflows equally above and
    // below.
    const double top = (size.height() - height) / 2;
    return {(size.width() - width) / 2, top + height - messageHeight(message_, width), width,
            messageHeight(message_, width)};
}

QSize EmptyStateView::sizeHint() const {
    const double width = maxMessageWidth + 2 * padding;
    return {static_cast<int>(width),
            static_cast<int>(std::ceil(contentHeight(maxMessageWidth) + 2 * padding))};
}

void EmptyStateView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF message = messageRect(QSizeF(size()));
    // Recovers the block's top from the message's bottom. With a title line of 20 and a message of
    // 40 the block is 114 high; in a view of 300 the message ends at 207, so the top is 93.
    const double top = message.bottom() - contentHeight(message.width());
    const double midX = width() / 2.0;
    Icons::paint(painter, QRectF(midX - symbolSide / 2, top, symbolSide, symbolSide), symbol_,
                 Palette::tertiary(palette()));
    const double titleTop = top + symbolSide + spacing;
    // The title is not held to the message's maximum width; it may use the view's width less the
    // padding.
    titleStyle.draw(painter,
                    QRectF(padding, titleTop, width() - 2 * padding, titleStyle.lineHeight()),
                    Qt::AlignHCenter, title_, Palette::primary(palette()));
    painter.setFont(messageStyle.font());
    painter.setPen(Palette::secondary(palette()));
    painter.drawText(message, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, message_);
}

}  // namespace corvane
