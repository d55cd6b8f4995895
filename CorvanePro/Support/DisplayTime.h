#pragma once
// The one short form of a time of day the program shows: "h:mm AP", or "HH:mm" where the system
// locale writes times with a 24-hour clock. Renders made for screenshots pin the 12-hour form.

#include <QDateTime>
#include <QString>

namespace corvane::DisplayTime {

QString shortTime(const QDateTime& moment);

// The Qt format that `shortTime` uses.
QString shortTimeFormat();

// Whether a locale's time format writes a 24-hour clock: it has no AM/PM marker outside quotes.
bool isTwentyFourHour(const QString& localeTimeFormat);

// Screenshot and capture renders are fixed by design: they always read "h:mm AP".
void pinTwelveHourForm(bool pinned);

}  // namespace corvane::DisplayTime
