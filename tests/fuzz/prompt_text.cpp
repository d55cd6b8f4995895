// Cleaning a prompt: what comes in as UTF-8 leaves as UTF-8 and never grows.

#include <cstddef>
#include <cstdint>

#include "CorvaneKit/Parsers/PromptText.h"
#include "tests/fuzz/FuzzChecks.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::bytes(data, size);
    const std::string cleaned = PromptText::clean(text);
    FUZZ_CHECK(cleaned.size() <= size);
    if (isWellFormedUtf8(text)) fuzz::checkText(cleaned);
    return 0;
}
