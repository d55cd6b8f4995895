#pragma once
// The pricing editor's working copy of a table: rows with ids of their own (a model id may be
// edited or repeated), the filter, the duplicate check and what Save, Revert, Reset, Reload and
// outside changes do to it. Nothing reaches the table in use until the caller saves.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CorvaneKit/Pricing/PricingTable.h"

namespace corvane {

// One row of the editor; `id` stays the same for the row's life and is never reused.
struct EditableRow {
    std::uint64_t id = 0;
    ModelPrice price;

    bool operator==(const EditableRow&) const = default;
};

class PricingDraft {
public:
    static constexpr std::string_view savedMessage = "Saved";
    static constexpr std::string_view reloadedMessage = "Reloaded from pricing.json";
    // The fraction digits of a price field and of the long-context line.
    static constexpr int priceFractionDigits = 4;
    static constexpr int longContextFractionDigits = 3;

    explicit PricingDraft(const PricingTable& table);

    // Takes the table as the new draft; every row gets a fresh id. The filter and the message
    // stay.
    void load(const PricingTable& table);

    // The table as edited, apart from its rows.
    const PricingTable& table() const { return table_; }
    void setWebSearchPerRequest(double price) { table_.webSearchPerRequest = price; }
    const std::vector<EditableRow>& rows() const { return rows_; }
    // Null when no row has this id.
    ModelPrice* price(std::uint64_t rowId);

    const std::string& search() const { return search_; }
    void setSearch(std::string search) { search_ = std::move(search); }
    // The filter as matched: lower case, spaces and tabs trimmed at both ends.
    static std::string filterKey(std::string_view search);
    // Whether the filter shows this row (its id, name or provider contains the filter key).
    bool isShown(const EditableRow& row) const;
    std::vector<std::uint64_t> filteredRowIds() const;

    // The draft with its rows in row order: what Save writes and what comparisons use.
    PricingTable currentTable() const;
    // The normal forms of model ids that two or more rows share, each once, sorted.
    std::vector<std::string> duplicateIDs() const;
    bool hasUnsavedEdits(const PricingTable& saved) const { return currentTable() != saved; }
    bool canSave(const PricingTable& saved) const;

    // Appends "new-model" and clears the filter so that it shows; returns its row id.
    std::uint64_t addModel();
    void remove(std::uint64_t rowId);
    // Loads the built-in table; one that cannot be had (the function throws) changes nothing.
    void resetToDefaults(const std::function<PricingTable()>& defaults);
    // What Save hands over: ids in normal form, negative prices raised to 0, `updated` = today.
    PricingTable tableToSave(const std::string& today) const;
    // After a save, with the table now in use.
    void saved(const PricingTable& inUse);
    // After a reload from the file, with the table now in use, whether or not the file read.
    void reloaded(const PricingTable& inUse, bool succeeded);
    // A change of the table in use made elsewhere replaces a draft without edits of its own;
    // true when it did.
    bool adopt(const PricingTable& previous, const PricingTable& current);

    // Set by save and reload only.
    const std::optional<std::string>& message() const { return message_; }

    // "." as decimal point, at most `fractionDigits` digits after it, no trailing zeros.
    static std::string priceText(double price, int fractionDigits = priceFractionDigits);
    // A finite decimal with "." and at most four fraction digits, a leading "-" allowed;
    // nothing for any other text ("nan", "inf", "1e999", "1,5").
    static std::optional<double> parsePrice(std::string_view text);
    // "Over 200K prompt tokens: $6 / $22.5".
    static std::string longContextLine(const LongContextPrice& price);

private:
    std::uint64_t append(ModelPrice price);

    PricingTable table_;
    std::vector<EditableRow> rows_;
    std::string search_;
    std::optional<std::string> message_;
    std::uint64_t nextId_ = 1;
};

}  // namespace corvane
