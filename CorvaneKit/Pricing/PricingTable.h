#pragma once
// The pricing table of pricing.json (US dollars per million tokens, web searches per request)
// and the matching of the model identifiers agents write to its rows.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct CostBreakdown;
struct TokenUsage;
struct UsageLedger;
enum class PriceTier;

// Prices that replace a row's own for a whole request whose prompt exceeds the threshold.
struct LongContextPrice {
    std::int64_t thresholdTokens = 0;
    double input = 0;
    double output = 0;
    double cacheWrite5m = 0;
    double cacheWrite1h = 0;
    double cacheRead = 0;

    bool operator==(const LongContextPrice&) const = default;
};

// One model's prices: a row of the table, identified by its id.
struct ModelPrice {
    std::string id;
    std::string displayName;
    std::string provider;
    std::vector<std::string> matches;  // further identifiers or identifier prefixes
    double input = 0;
    double output = 0;
    double cacheWrite5m = 0;
    double cacheWrite1h = 0;
    double cacheRead = 0;
    double fastMultiplier = 1.0;
    std::optional<LongContextPrice> longContext;
    bool estimate = false;
    std::optional<std::string> note;

    bool operator==(const ModelPrice&) const = default;
};

struct PricingTable {
    std::int64_t schemaVersion = 1;
    std::string updated;
    std::string currency = "USD";  // carried, never read: every price is taken as US dollars
    double webSearchPerRequest = 0.01;
    std::optional<std::string> notes;
    std::vector<ModelPrice> models;  // order breaks ties in price()

    bool operator==(const PricingTable&) const = default;

    // The highest price pricing.json may hold, per million tokens or per request.
    static constexpr double maxPrice = 1'000'000;

    // The canonical form of a model identifier: trimmed, lower case, without provider prefixes,
    // cloud wrappers, context tags, version suffixes, -latest or a trailing snapshot date.
    static std::string normalize(std::string_view model);

    // The row pricing this identifier: an exact id or `matches` entry first, else the longest
    // id or entry that is a prefix of the identifier followed by a separator.
    std::optional<ModelPrice> price(std::string_view model) const;

    // The tier of one request: long-context when the model's row has long-context prices and the
    // prompt is strictly larger than their threshold, fast as the agent reported.
    PriceTier tier(std::string_view model, std::int64_t promptTokens, bool fast) const;
    // The same from the model's long-context threshold (absent when its row has no long-context
    // prices, or it has no row), for callers that keep the threshold of a model they see often.
    std::optional<std::int64_t> longContextThreshold(std::string_view model) const;
    static PriceTier tier(std::optional<std::int64_t> longContextThreshold,
                          std::int64_t promptTokens, bool fast);

    // The cost of one usage at one row and tier. Web searches are charged at every tier and
    // never multiplied; reasoning tokens are never charged.
    static double cost(const TokenUsage& usage, const ModelPrice& price, PriceTier tier,
                       double webSearchPerRequest);
    // Nothing when the model has no row.
    std::optional<double> cost(const TokenUsage& usage, std::string_view model,
                               PriceTier tier) const;
    // A ledger's cost; models with usage but no row are listed, not charged.
    CostBreakdown cost(const UsageLedger& ledger) const;
};

}  // namespace corvane

template <>
struct std::hash<corvane::LongContextPrice> {
    std::size_t operator()(const corvane::LongContextPrice& price) const noexcept;
};

template <>
struct std::hash<corvane::ModelPrice> {
    std::size_t operator()(const corvane::ModelPrice& price) const noexcept;
};

template <>
struct std::hash<corvane::PricingTable> {
    std::size_t operator()(const corvane::PricingTable& table) const noexcept;
};
