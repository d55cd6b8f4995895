// A pricing table that decodes encodes and decodes again to the same table.

#include <cstddef>
#include <cstdint>

#include "CorvaneKit/Pricing/PricingStore.h"
#include "tests/fuzz/FuzzChecks.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PricingTable table;
    try {
        table = PricingStore::decode(fuzz::bytes(data, size));
    } catch (const PricingStore::StoreError& error) {
        FUZZ_CHECK(!error.reason().empty());
        fuzz::checkText(error.what());
        return 0;
    }
    const std::string encoded = PricingStore::encode(table);
    fuzz::checkText(encoded);
    FUZZ_CHECK(PricingStore::decode(encoded) == table);
    return 0;
}
