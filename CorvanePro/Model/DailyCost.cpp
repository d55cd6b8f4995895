/*
 * Builds the text identifier and the hash of a chart segment; the identifier leaves out the cost,
 * which equality and the hash include.
 */
#include "CorvanePro/Model/DailyCost.h"

#include <charconv>
#include <string_view>

#include "CorvaneKit/Support/Hashing.h"

namespace corvane {

std::string DailyCost::id() const {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, day.secondsSince1970);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // 86400 comes out without a fraction and gets ".0"; 1e+20, inf and nan stay as they are.
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text + "-" + std::string(rawValue(agent));
}

}  // namespace corvane

std::size_t std::hash<corvane::DailyCost>::operator()(
    const corvane::DailyCost& cost) const noexcept {
    return corvane::hashValues(cost.day, cost.agent, cost.cost);
}
