#pragma once
// A session's token usage in buckets keyed by model, day and price tier ("model|day|tier"), so
// costs can be computed per model and per day.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "CorvaneKit/Model/TokenUsage.h"
#include "CorvaneKit/Support/PersistedFields.h"
#include "CorvaneKit/Support/PropertyValue.h"

namespace corvane {

struct UsageLedger {
    // No bucket holds a zero usage: `add` never creates one and `subtract` removes it.
    std::map<std::string, TokenUsage, std::less<>> buckets;

    struct Key {
        std::string model;
        std::string day;
        PriceTier tier = PriceTier::standard;
        bool operator==(const Key&) const = default;
    };

    struct Entry {
        std::string model;
        std::string day;
        PriceTier tier = PriceTier::standard;
        TokenUsage usage;
        bool operator==(const Entry&) const = default;
    };

    bool isEmpty() const { return buckets.empty(); }

    static std::string key(std::string_view model, std::string_view day, PriceTier tier);
    // Splits from the right, so a model may itself contain "|"; nothing for a malformed key.
    static std::optional<Key> parseKey(std::string_view key);

    void add(const TokenUsage& usage, std::string_view model, std::string_view day, PriceTier tier);
    void subtract(const TokenUsage& usage, std::string_view model, std::string_view day,
                  PriceTier tier);
    void merge(const UsageLedger& other);

    // Every bucket, malformed keys included.
    TokenUsage total() const;
    // Most tokens first, equal sums by name; buckets with malformed keys are left out.
    std::vector<std::string> models() const;
    // Every bucket whose key parses, in no particular order.
    std::vector<Entry> entries() const;

    bool operator==(const UsageLedger&) const = default;

    PropertyValue encode() const;
    static UsageLedger decode(const PropertyValue& value);
};

template <>
struct PersistedFields<UsageLedger> {
    static constexpr auto fields = std::make_tuple(Field{"buckets", &UsageLedger::buckets});
    // Zero buckets can only come from a damaged file; dropping them keeps the invariant.
    static void normalize(UsageLedger& ledger);
};

}  // namespace corvane

template <>
struct std::hash<corvane::UsageLedger> {
    std::size_t operator()(const corvane::UsageLedger& ledger) const noexcept;
};
