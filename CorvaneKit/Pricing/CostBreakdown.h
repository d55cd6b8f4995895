#pragma once
// A session's estimated cost in US dollars: in total, by model and by day, with the models that
// had usage but no price.

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace corvane {

struct CostBreakdown {
    double total = 0;
    std::map<std::string, double, std::less<>> byModel;  // keyed as the ledger writes the model
    std::map<std::string, double, std::less<>> byDay;
    std::set<std::string, std::less<>> unpricedModels;
    bool usesEstimates = false;  // some price used was marked as an estimate

    // Sums totals and entries, joins the unpriced models and the estimate flags.
    void add(const CostBreakdown& other);

    bool operator==(const CostBreakdown&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::CostBreakdown> {
    std::size_t operator()(const corvane::CostBreakdown& cost) const noexcept;
};
