#include "CorvanePro/Support/DisplayTime.h"

#include <QLocale>

#include <atomic>

namespace corvane::DisplayTime {

namespace {

std::atomic<bool> twelveHourPinned{false};

bool systemUsesTwentyFourHours() {
    // A format without an AM/PM marker is a 24-hour one ("HH:mm", "H.mm").
    static const bool twentyFour = !QLocale::system()
                                        .timeFormat(QLocale::ShortFormat)
                                        .contains(QLatin1Char('a'), Qt::CaseInsensitive);
    return twentyFour;
}

}  // namespace

QString shortTimeFormat() {
    if (!twelveHourPinned.load() && systemUsesTwentyFourHours()) return QStringLiteral("HH:mm");
    return QStringLiteral("h:mm AP");
}

QString shortTime(const QDateTime& moment) {
    // English AM/PM whatever the locale: every other text of the program is English too.
    return QLocale::c().toString(moment.toLocalTime().time(), shortTimeFormat());
}

void pinTwelveHourForm(bool pinned) { twelveHourPinned.store(pinned); }

}  // namespace corvane::DisplayTime
