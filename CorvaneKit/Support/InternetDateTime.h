#pragma once
// ISO-8601 internet date-times in UTC (2025-01-31T09:05:07Z, or with milliseconds
// 2025-01-31T09:05:07.250Z), as agents' logs and our own reports write them.

#include <string>

#include "CorvaneKit/Support/Date.h"

namespace corvane {

// Fractions below the shown precision are dropped, not rounded. Dates outside the years 1 to 9999
// are written as the nearest end of that range; a non-finite date as 1970-01-01T00:00:00Z.
std::string internetDateTime(Date date, bool fractionalSeconds);

}  // namespace corvane
