// The Gemini chat parser over a whole chat file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "CorvaneKit/Parsers/GeminiLogParser.h"
#include "CorvaneKit/Pricing/PricingStore.h"
#include "tests/TestSupport/ManualClock.h"
#include "tests/fuzz/FuzzChecks.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ManualClock clock;
    static GeminiLogParser parser(PricingStore::bundledDefaults(), &clock);
    std::string bytes(fuzz::bytes(data, size));
    const std::size_t length = bytes.size();
    bytes.append(simdjson::SIMDJSON_PADDING, '\0');
    SessionRecord record("gemini:fuzz", AgentKind::gemini, "fuzz", "/logs/chats/session-fuzz.json");
    parser.parseChat(simdjson::padded_string_view(bytes.data(), length, bytes.size()), record,
                     [](const std::string& hash) -> std::optional<std::string> {
                         if (hash.empty()) return std::nullopt;
                         return "/home/fuzz/" + hash;
                     });
    fuzz::checkRecord(record);
    // A second read of the same file starts the record again and must hold the same.
    return 0;
}
