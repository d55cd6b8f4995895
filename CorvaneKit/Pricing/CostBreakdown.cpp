/*
 * Merges one cost breakdown into another, field by field, and hashes a breakdown from the same
 * five fields.
 */
#include "CorvaneKit/Pricing/CostBreakdown.h"

#include "CorvaneKit/Support/Hashing.h"

namespace corvane {

void CostBreakdown::add(const CostBreakdown& other) {
    total += other.total;
    // A model not yet present here starts from a value-initialized cost, so models found on either
    // side are kept.
    for (const auto& [model, cost] : other.byModel) byModel[model] += cost;
    for (const auto& [day, cost] : other.byDay) byDay[day] += cost;
    unpricedModels.insert(other.unpricedModels.begin(), other.unpricedModels.end());
    usesEstimates = usesEstimates || other.usesEstimates;
}

}  // namespace corvane

std::size_t std::hash<corvane::CostBreakdown>::operator()(
    const corvane::CostBreakdown& cost) const noexcept {
    return corvane::hashValues(cost.total, cost.byModel, cost.byDay, cost.unpricedModels,
                               cost.usesEstimates);
}
