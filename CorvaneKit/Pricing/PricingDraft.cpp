/*
 * Holds an editable copy of a pricing table in two parts: table_ keeps everything but the models,
 * and rows_ keeps the models under ids taken from a counter. currentTable() joins the parts again,
 * and the check for unsaved edits, adopt() and tableToSave() all work on that joined table.
 * Whatever replaces the whole draft goes through load(), so row ids handed out earlier find
 * nothing afterwards. The functions at the end turn prices into field text and back.
 */
#include "CorvaneKit/Pricing/PricingDraft.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "CorvaneKit/Format/Format.h"

namespace corvane {
namespace {

std::string lowercased(std::string_view text) {
    std::string result(text);
    // tolower() is undefined for negative values other than EOF, which bytes from 0x80 up become
    // where char is signed, hence the cast.
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// NaN is not below zero, so it passes through unchanged.
double atLeastZero(double price) { return price < 0 ? 0 : price; }

}  // namespace

PricingDraft::PricingDraft(const PricingTable& table) { load(table); }

void PricingDraft::load(const PricingTable& table) {
    table_ = table;
    // currentTable() appends the rows to a copy of table_, so models left here would come out
    // twice.
    table_.models.clear();
    rows_.clear();
    for (const ModelPrice& price : table.models) append(price);
}

std::uint64_t PricingDraft::append(ModelPrice price) {
    // load() does not reset the counter, which is what keeps an old id from meaning a new row.
    // Counting starts at 1, so 0 matches no row.
    const std::uint64_t id = nextId_++;
    rows_.push_back({id, std::move(price)});
    return id;
}

// The pointer leads into rows_, so it must not be kept across an append, a removal or a load.
ModelPrice* PricingDraft::price(std::uint64_t rowId) {
    for (EditableRow& row : rows_) {
        if (row.id == rowId) return &row.price;
    }
    return nullptr;
}

std::string PricingDraft::filterKey(std::string_view search) {
    const std::string lower = lowercased(search);
    const auto first = lower.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = lower.find_last_not_of(" \t");
    return lower.substr(first, last - first + 1);
}

bool PricingDraft::isShown(const EditableRow& row) const {
    // A blank search gives an empty key, which shows every row. The key is lower case, so each
    // field is lowered before the comparison.
    const std::string key = filterKey(search_);
    if (key.empty()) return true;
    const auto contains = [&key](const std::string& text) {
        return lowercased(text).find(key) != std::string::npos;
    };
    return contains(row.price.id) || contains(row.price.displayName) ||
           contains(row.price.provider);
}

std::vector<std::uint64_t> PricingDraft::filteredRowIds() const {
    std::vector<std::uint64_t> ids;
    for (const EditableRow& row : rows_) {
        if (isShown(row)) ids.push_back(row.id);
    }
    return ids;
}

PricingTable PricingDraft::currentTable() const {
    PricingTable table = table_;
    table.models.reserve(rows_.size());
    for (const EditableRow& row : rows_) table.models.push_back(row.price);
    return table;
}

std::vector<std::string> PricingDraft::duplicateIDs() const {
    std::map<std::string, int> counts;
    // Ids are compared in the form tableToSave() writes: "GPT-5" and "openai/gpt-5" both count as
    // "gpt-5". Two blank ids also count as duplicates.
    for (const EditableRow& row : rows_) ++counts[PricingTable::normalize(row.price.id)];
    std::vector<std::string> duplicates;
    for (const auto& [id, count] : counts) {
        if (count > 1) duplicates.push_back(id);
    }
    return duplicates;
}

bool PricingDraft::canSave(const PricingTable& saved) const {
    return hasUnsavedEdits(saved) && duplicateIDs().empty();
}

std::uint64_t PricingDraft::addModel() {
    ModelPrice price;
    // Adding a second model before renaming the first makes "new-model" a duplicate, which holds
    // back canSave().
    price.id = "new-model";
    price.displayName = "New model";
    price.provider = "other";
    search_.clear();
    return append(std::move(price));
}

void PricingDraft::remove(std::uint64_t rowId) {
    std::erase_if(rows_, [rowId](const EditableRow& row) { return row.id == rowId; });
}

void PricingDraft::resetToDefaults(const std::function<PricingTable()>& defaults) {
    PricingTable table;
    try {
        // The result lands in a local first, so a throw leaves the draft as it was. An empty
        // function throws too and ends the same way.
        table = defaults();
    } catch (...) {
        return;
    }
    load(table);
}

PricingTable PricingDraft::tableToSave(const std::string& today) const {
    PricingTable table = currentTable();
    for (ModelPrice& price : table.models) {
        // Normalizing can make two different ids equal; that is not checked here but by
        // duplicateIDs() through canSave().
        price.id = PricingTable::normalize(price.id);
        for (double* value : {&price.input, &price.output, &price.cacheWrite5m, &price.cacheWrite1h,
                              &price.cacheRead})
            *value = atLeastZero(*value);
    }
    table.webSearchPerRequest = atLeastZero(table.webSearchPerRequest);
    table.updated = today;
    return table;
}

void PricingDraft::saved(const PricingTable& inUse) {
    load(inUse);
    message_ = std::string(savedMessage);
}

void PricingDraft::reloaded(const PricingTable& inUse, bool succeeded) {
    load(inUse);
    // A failed reload clears the message, so an earlier "Saved" does not linger.
    message_ = succeeded ? std::optional<std::string>(reloadedMessage) : std::nullopt;
}

bool PricingDraft::adopt(const PricingTable& previous, const PricingTable& current) {
    if (currentTable() != previous) return false;
    load(current);
    return true;
}

std::string PricingDraft::priceText(double price, int fractionDigits) {
    if (!std::isfinite(price)) return "0";
    // The longest finite double has 309 digits before the point; with sign, point, nine decimals
    // and the terminator that is 321 bytes.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(fractionDigits, 0, 9), price);
    std::string text = buffer;
    // Zeros are stripped only after a point, or "100" would become "1". With three digits, 22.5
    // goes from "22.500" to "22.5", and 6 from "6.000" through "6." to "6".
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    // A tiny negative price such as -0.00001 prints as "-0.0000" and is stripped to "-0".
    if (text == "-0") text = "0";
    return text;
}

std::optional<double> PricingDraft::parsePrice(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    // The sign is dropped for the checks only; the conversion below reads `text` with its sign.
    std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    const auto point = digits.find('.');
    const std::string_view whole = digits.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : digits.substr(point + 1);
    const auto allDigits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Refuses "", "-" and "." but lets "5." and ".5" through, since one side of the point is
    // enough.
    if (whole.empty() && fraction.empty()) return std::nullopt;
    // Requiring digits on both sides keeps out exponents, "inf", a plus sign and a second point,
    // some of which from_chars() would accept.
    if (!allDigits(whole) || !allDigits(fraction) || fraction.size() > priceFractionDigits)
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A run of digits too long for a double passes the checks above and is refused here as out of
    // range.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string PricingDraft::longContextLine(const LongContextPrice& price) {
    return "Over " + Format::tokens(price.thresholdTokens) + " prompt tokens: $" +
           priceText(price.input, longContextFractionDigits) + " / $" +
           priceText(price.output, longContextFractionDigits);
}

}  // namespace corvane
