#pragma once
// The keyed JSON form of the pricing table. Reading fills defaults for absent or null keys and
// fails on a missing required key or a value of the wrong JSON type; writing emits every key
// except absent optional texts and long-context prices.

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "CorvaneKit/Pricing/PricingTable.h"

namespace corvane {

// A value that cannot be read or written; the message is the one-line reason.
struct PricingJSONError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throw PricingJSONError for a price that is not a finite number (JSON has no such value).
nlohmann::json toJSON(const LongContextPrice& price);
nlohmann::json toJSON(const ModelPrice& price);
nlohmann::json toJSON(const PricingTable& table);

// Throw PricingJSONError. A missing required key gives the reason `missing "<key>"`.
LongContextPrice longContextPriceFromJSON(const nlohmann::json& json);
ModelPrice modelPriceFromJSON(const nlohmann::json& json);
PricingTable pricingTableFromJSON(const nlohmann::json& json);

}  // namespace corvane
