#pragma once
// The one short form of a time of day the program shows: "h:mm AP", or "HH:mm" where the system
// locale writes times with a 24-hour clock. Renders made for screenshots pin the 12-hour form.
// With it the fixed English date forms and whole percentages of the windows, made in one place.

#include <QDateTime>
#include <QString>

#include "CorvaneKit/Support/Date.h"

namespace corvane::DisplayTime {

QString shortTime(const QDateTime& moment);

// The Qt format that `shortTime` uses.
QString shortTimeFormat();

// Whether a locale's time format writes a 24-hour clock: it has no AM/PM marker outside quotes.
bool isTwentyFourHour(const QString& localeTimeFormat);

// Screenshot and capture renders are fixed by design: they always read "h:mm AP".
void pinTwelveHourForm(bool pinned);

// The date in the local time zone.
QDateTime local(Date date);

// "Jan 6".
QString monthDay(Date date);
// "Jan 6, 2025".
QString monthDayYear(Date date);
// "Mon, Jan 6".
QString weekdayMonthDay(Date date);
// "Jan 6, 2025 at 2:05 PM".
QString dateAtTime(Date date);
// A share of 0 to 1 as a whole percentage: 0.42 -> "42%".
QString percent(double share);

}  // namespace corvane::DisplayTime
