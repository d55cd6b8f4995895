/*
 * Keeps token usage in one map whose text keys join model, day and tier. Adding and subtracting
 * build the key, while the per-model ranking and the entry list parse it back, so both directions
 * must agree on the format. The grand total sums the buckets without looking at their keys.
 */
#include "CorvaneKit/Model/UsageLedger.h"

#include <algorithm>
#include <utility>

#include "CorvaneKit/Support/Counters.h"
#include "CorvaneKit/Support/Hashing.h"

namespace corvane {

// The model may contain a bar, but the day must not, since parseKey takes the last two bars as the
// separators. The 2 in the reserved size is for those bars.
std::string UsageLedger::key(std::string_view model, std::string_view day, PriceTier tier) {
    const std::string_view tierName = rawValue(tier);
    std::string result;
    result.reserve(model.size() + day.size() + tierName.size() + 2);
    result.append(model).append(1, '|').append(day).append(1, '|').append(tierName);
    return result;
}

std::optional<UsageLedger::Key> UsageLedger::parseKey(std::string_view key) {
    const auto last = key.rfind('|');
    // A bar at position 0 leaves no room for a second one, and last - 1 would wrap round to npos
    // and make the next search find the same bar again.
    if (last == std::string_view::npos || last == 0) return std::nullopt;
    const auto second = key.rfind('|', last - 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto tier = fromRawValue<PriceTier>(key.substr(last + 1));
    if (!tier) return std::nullopt;
    // For "a|b|d1|fast" the bars used are at 6 and 3, which gives model "a|b", day "d1" and tier
    // fast. An empty model or day is accepted.
    return Key{std::string(key.substr(0, second)),
               std::string(key.substr(second + 1, last - second - 1)), *tier};
}

void UsageLedger::add(const TokenUsage& usage, std::string_view model, std::string_view day,
                      PriceTier tier) {
    // Returning before the lookup matters, because operator[] would create an empty bucket. Usage
    // with only a reasoning count is dropped here too.
    if (usage.isZero()) return;
    buckets[key(model, day, tier)] += usage;
}

void UsageLedger::subtract(const TokenUsage& usage, std::string_view model, std::string_view day,
                           PriceTier tier) {
    const auto it = buckets.find(key(model, day, tier));
    // Subtracting from a bucket that does not exist does nothing; no debt is kept for a later add.
    if (it == buckets.end()) return;
    it->second -= usage;
    if (it->second.isZero()) buckets.erase(it);
}

void UsageLedger::merge(const UsageLedger& other) {
    // No zero check is needed as long as the other ledger keeps the invariant, since adding never
    // brings a bucket down to zero.
    for (const auto& [bucketKey, usage] : other.buckets) buckets[bucketKey] += usage;
}

TokenUsage UsageLedger::total() const {
    TokenUsage sum;
    for (const auto& [bucketKey, usage] : buckets) sum += usage;
    return sum;
}

std::vector<std::string> UsageLedger::models() const {
    std::map<std::string, std::int64_t, std::less<>> sums;
    for (const auto& [bucketKey, usage] : buckets) {
        if (auto parsed = parseKey(bucketKey)) {
            // A new model starts at 0, and its days and tiers are added together: 30 and 20 in two
            // buckets rank as 50. Web searches are not in the total, so a model with nothing else
            // ranks with 0 but is still listed.
            auto& sum = sums[std::move(parsed->model)];
            sum = counterSum(sum, usage.total());
        }
    }
    std::vector<std::pair<std::string, std::int64_t>> ranked(sums.begin(), sums.end());
    // The map already orders by name; a stable sort by sum keeps that order among equal sums.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> names;
    names.reserve(ranked.size());
    for (auto& [name, sum] : ranked) names.push_back(std::move(name));
    return names;
}

std::vector<UsageLedger::Entry> UsageLedger::entries() const {
    std::vector<Entry> result;
    result.reserve(buckets.size());
    for (const auto& [bucketKey, usage] : buckets) {
        if (auto parsed = parseKey(bucketKey)) {
            result.push_back(
                {std::move(parsed->model), std::move(parsed->day), parsed->tier, usage});
        }
    }
    return result;
}

PropertyValue UsageLedger::encode() const { return encodePersisted(*this); }

UsageLedger UsageLedger::decode(const PropertyValue& value) {
    return KeyedDecoder::decodePersisted<UsageLedger>(value);
}

void PersistedFields<UsageLedger>::normalize(UsageLedger& ledger) {
    // This is the same test that add and subtract use, so a stored bucket with only a reasoning
    // count is dropped as well.
    std::erase_if(ledger.buckets, [](const auto& bucket) { return bucket.second.isZero(); });
}

}  // namespace corvane

std::size_t std::hash<corvane::UsageLedger>::operator()(
    const corvane::UsageLedger& ledger) const noexcept {
    return corvane::hashValues(ledger.buckets);
}
