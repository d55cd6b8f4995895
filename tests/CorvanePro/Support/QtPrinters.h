/*
 * PrintTo overloads that GoogleTest finds by argument-dependent lookup, which is why they sit in
 * the global namespace beside Qt's own types.
 */
#pragma once
// Readable GoogleTest output for Qt values.

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QSizeF& size, std::ostream* os) {
    *os << size.width() << " × " << size.height();
}
inline void PrintTo(const QSize& size, std::ostream* os) {
    *os << size.width() << " × " << size.height();
}
inline void PrintTo(const QRectF& rect, std::ostream* os) {
    *os << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " × " << rect.height()
        << ")";
}
// Goes through QRectF so both kinds read alike: QRect(1, 2, 3, 4) prints as (1, 2, 3 × 4).
inline void PrintTo(const QRect& rect, std::ostream* os) { PrintTo(QRectF(rect), os); }
