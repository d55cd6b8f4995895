// The JSON line scanner and the Claude Code parser over a log of arbitrary lines.

#include <cstddef>
#include <cstdint>

#include "CorvaneKit/Logs/JSONLineScanner.h"
#include "CorvaneKit/Parsers/ClaudeLogParser.h"
#include "CorvaneKit/Pricing/PricingStore.h"
#include "tests/TestSupport/ManualClock.h"
#include "tests/fuzz/FuzzChecks.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ManualClock clock;
    static ClaudeLogParser parser(PricingStore::bundledDefaults(), &clock);
    SessionRecord record("claude:fuzz", AgentKind::claude, "fuzz", "/logs/fuzz.jsonl");
    // The first byte decides whether the log is a subagent's.
    const bool auxiliary = size > 0 && (data[0] & 1);
    fuzz::forEachPaddedLine(fuzz::bytes(data, size), [&](simdjson::padded_string_view line) {
        for (const char* key : {"type", "sessionId", "cwd"})
            if (const auto value = JSONLineScanner::topLevelString(key, line))
                fuzz::checkText(*value);
        parser.consume(line, record, auxiliary);
    });
    fuzz::checkRecord(record);
    return 0;
}
