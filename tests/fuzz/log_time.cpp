// Timestamps of log lines: a date that parses is a finite number with a day of its own.

#include <cstddef>
#include <cstdint>

#include "CorvaneKit/Logs/LogTime.h"
#include "tests/fuzz/FuzzChecks.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto date = LogTime::parse(fuzz::bytes(data, size));
    if (!date) return 0;
    fuzz::checkDate(date);
    const std::string day = LogTime::dayKey(*date);
    // A year of any width, then "-MM-DD"; early years keep their few digits.
    FUZZ_CHECK(day.size() >= 7 && day[day.size() - 3] == '-' && day[day.size() - 6] == '-');
    fuzz::checkText(day);
    return 0;
}
