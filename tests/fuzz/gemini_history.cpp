// Lines of the Gemini prompt history, applied to the conversations they name.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "CorvaneKit/Parsers/GeminiLogParser.h"
#include "tests/fuzz/FuzzChecks.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::map<std::string, SessionRecord> records;
    fuzz::forEachPaddedLine(fuzz::bytes(data, size), [&](simdjson::padded_string_view line) {
        const auto entry = GeminiLogParser::historyEntry(line);
        // Leaves only the lambda: a line that gives no entry is skipped and the next one is read.
        if (!entry) return;
        FUZZ_CHECK(!entry->conversationID.empty());
        fuzz::checkText(entry->conversationID);
        fuzz::checkText(entry->prompt);
        fuzz::checkOptionalText(entry->workspace);
        fuzz::checkDate(entry->timestamp);
        // The first line naming a conversation creates its record; later ones find that same
        // record, so their entries build up in it.
        auto [at, _] =
            records.try_emplace(entry->conversationID, "gemini:" + entry->conversationID,
                                AgentKind::gemini, entry->conversationID, "/logs/history.jsonl");
        GeminiLogParser::apply(*entry, at->second);
    });
    // Runs after the last line, so each record is checked with all its entries applied.
    for (const auto& [id, record] : records) fuzz::checkRecord(record);
    return 0;
}
