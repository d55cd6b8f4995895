/*
 * Draws a session status as an icon and a word in the status colour, with an optional detail after
 * them. The widget is a thin shell around static functions, so SessionRow can measure and paint a
 * badge without creating one. naturalWidth and paint both take their texts from label and
 * shownDetail, which keeps the measured width in step with what is drawn.
 */
#include "CorvanePro/Components/StatusBadge.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Style/Typography.h"

namespace corvane {
namespace {

constexpr double imageSide = 11;
constexpr double spacing = 5;
const TextStyle labelStyle{11, QFont::DemiBold};
const TextStyle detailStyle{11, QFont::Normal};

}  // namespace

StatusBadge::StatusBadge(Props props, QWidget* parent) : QWidget(parent), props_(std::move(props)) {
    setObjectName(QStringLiteral("status-badge"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateAccessibility();
}

void StatusBadge::setProps(Props props) {
    props_ = std::move(props);
    updateAccessibility();
    updateGeometry();
    update();
}

QString StatusBadge::label(SessionStatus status, bool compact) {
    // The free function needs its namespace here, because the member of the same name hides it
    // inside the class.
    return QString::fromUtf8(compact ? shortLabel(status) : corvane::label(status));
}

std::optional<QString> StatusBadge::shownDetail(const Props& props) {
    if (props.compact || !props.detail || props.detail->isEmpty()) return std::nullopt;
    // A detail that merely repeats the shown word is dropped, so the badge doesn't say it twice.
    if (*props.detail == label(props.status, props.compact)) return std::nullopt;
    return props.detail;
}

double StatusBadge::naturalWidth(const Props& props) {
    // A word of 50 gives 11 + 5 + 50 = 66; a shown detail of 30 makes it 66 + 5 + 30 = 101.
    double width = imageSide + spacing + labelStyle.width(label(props.status, props.compact));
    if (const auto detail = shownDetail(props)) width += spacing + detailStyle.width(*detail);
    return width;
}

double StatusBadge::height() { return std::max(imageSide, labelStyle.lineHeight()); }

void StatusBadge::paint(QPainter& painter, const QRectF& rect, const Props& props,
                        const QPalette& palette) {
    const QColor color = Palette::status(props.status);
    const double midY = rect.center().y();
    Icons::paint(painter, QRectF(rect.left(), midY - imageSide / 2, imageSide, imageSide),
                 Icons::image(props.status), color);
    double x = rect.left() + imageSide + spacing;
    const QString word = label(props.status, props.compact);
    const double wordWidth = labelStyle.width(word);
    // The word is limited to the space left. In a rectangle 40 wide starting at 0, a word of 50
    // gets 40 - 16 = 24. x then moves on by the full 50 + 5 to 71, past the right edge, so the
    // detail is skipped.
    labelStyle.draw(painter,
                    QRectF(x, rect.top(), std::min(wordWidth, rect.right() - x), rect.height()),
                    Qt::AlignLeft, word, color);
    const auto detail = shownDetail(props);
    x += wordWidth + spacing;
    if (!detail || x >= rect.right()) return;
    const QColor detailColor = props.onDark ? Palette::white(0.55) : Palette::secondary(palette);
    detailStyle.draw(painter, QRectF(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignLeft,
                     *detail, detailColor);
}

QSize StatusBadge::sizeHint() const {
    return {static_cast<int>(std::ceil(naturalWidth(props_))),
            static_cast<int>(std::ceil(height()))};
}

void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(rect()), props_, palette());
}

void StatusBadge::updateAccessibility() {
    QString name = label(props_.status, props_.compact);
    // Uses the same test as painting, so the spoken name has a detail only where the badge allows
    // one.
    if (const auto detail = shownDetail(props_)) name += QStringLiteral(", ") + *detail;
    setAccessibleName(name);
}

}  // namespace corvane
