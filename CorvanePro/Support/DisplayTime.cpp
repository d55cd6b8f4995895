/*
 * Formats moments as fixed English text in the local time zone. The date forms pass through
 * `local` and one US English locale, while the clock form is chosen in `shortTimeFormat`, where
 * the pin overrides the system's preference. The pin is atomic and is read on each call, so it
 * takes effect at once.
 */
#include "CorvanePro/Support/DisplayTime.h"

#include <QLocale>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace corvane::DisplayTime {

namespace {

std::atomic<bool> twelveHourPinned{false};

bool systemUsesTwentyFourHours() {
    // Read once: a system locale changed while the program runs is not noticed.
    static const bool twentyFour =
        isTwentyFourHour(QLocale::system().timeFormat(QLocale::ShortFormat));
    return twentyFour;
}

QString english(Date date, const QString& format) {
    static const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);
    return usEnglish.toString(local(date), format);
}

}  // namespace

bool isTwentyFourHour(const QString& localeTimeFormat) {
    bool quoted = false;
    for (const QChar c : localeTimeFormat) {
        if (c == u'\'') {
            // Quoted text is literal, so the letter a in "HH 'ha' mm" does not count, while "h:mm
            // AP" is found to be a 12-hour form. A doubled quote flips twice and changes nothing.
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

QDateTime local(Date date) {
    // Floor rounds moments before 1970 down as well: -0.0005 seconds becomes -1 millisecond, not
    // 0.
    return QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::floor(date.secondsSince1970 * 1000)), Qt::LocalTime);
}

QString monthDay(Date date) { return english(date, QStringLiteral("MMM d")); }
QString monthDayYear(Date date) { return english(date, QStringLiteral("MMM d, yyyy")); }
QString weekdayMonthDay(Date date) { return english(date, QStringLiteral("ddd, MMM d")); }

QString dateAtTime(Date date) {
    return monthDayYear(date) + QStringLiteral(" at ") + shortTime(local(date));
}

QString percent(double share) {
    // NaN and infinities show as 0%. The clamp keeps the cast in range but does not stop at 100:
    // 1.2 gives 120%, and -0.5 gives -50%.
    const double value = std::isfinite(share) ? std::round(std::clamp(share, -1e6, 1e6) * 100) : 0;
    return QString::number(static_cast<long long>(value)) + QLatin1Char('%');
}

}  // namespace corvane::DisplayTime
