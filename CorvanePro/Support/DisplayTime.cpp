#include "CorvanePro/Support/DisplayTime.h"

#include <QLocale>

#include <atomic>

namespace corvane::DisplayTime {

namespace {

std::atomic<bool> twelveHourPinned{false};

bool systemUsesTwentyFourHours() {
    static const bool twentyFour =
        isTwentyFourHour(QLocale::system().timeFormat(QLocale::ShortFormat));
    return twentyFour;
}

}  // namespace

bool isTwentyFourHour(const QString& localeTimeFormat) {
    bool quoted = false;
    for (const QChar c : localeTimeFormat) {
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && (c == u'a' || c == u'A')) {
            return false;
        }
    }
    return true;
}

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
