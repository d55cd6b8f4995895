// The Codex parser over a log of arbitrary lines, and its patch reader over the raw bytes.

#include <cstddef>
#include <cstdint>

#include "CorvaneKit/Parsers/CodexLogParser.h"
#include "CorvaneKit/Parsers/CodexPatchReader.h"
#include "CorvaneKit/Pricing/PricingStore.h"
#include "tests/TestSupport/ManualClock.h"
#include "tests/fuzz/FuzzChecks.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The statics live on across inputs. The clock is declared before the parser that takes its
    // address, so it is also destroyed after it.
    static const ManualClock clock;
    static CodexLogParser parser(PricingStore::bundledDefaults(), &clock);
    const auto text = fuzz::bytes(data, size);
    for (const auto& change : CodexPatchReader::parse(text)) FUZZ_CHECK(!change.path.empty());

    // A new record for each input keeps one input's counts out of the next, though the parser is
    // shared.
    SessionRecord record("codex:fuzz", AgentKind::codex, "fuzz", "/logs/rollout-fuzz.jsonl");
    fuzz::forEachPaddedLine(
        text, [&](simdjson::padded_string_view line) { parser.consume(line, record); });
    fuzz::checkRecord(record);
    return 0;
}
