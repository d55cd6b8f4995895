/*
 * Converts the pricing structs to and from nlohmann JSON values. On reading, ObjectReader fetches
 * and type-checks the members of one object, readModelPrice and readLongContext build structs from
 * such a reader, and checkedPrice bounds the prices on the way. On writing, the toJSON overloads
 * build objects directly and pass their floating-point values through finiteNumber. Both
 * directions stop at the first bad value with a PricingJSONError, so a caller gets a whole result
 * or none. The place name handed to each reader and the owner name handed to each writer serve the
 * messages alone.
 */
#include "CorvaneKit/Pricing/PricingTableJSON.h"

#include <cmath>
#include <string>
#include <utility>

namespace corvane {
namespace {

using nlohmann::json;

std::string describe(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::object:
            return "an object";
        case json::value_t::array:
            return "an array";
        case json::value_t::string:
            return "a string";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return "a number";
        default:
            return "an unsupported value";
    }
}

// Marked noreturn because the callers go on to use the value as the expected type right after
// their check.
[[noreturn]] void wrongType(const std::string& subject, std::string_view expected,
                            const json& found) {
    throw PricingJSONError("wrong type for " + subject + ": expected " + std::string(expected) +
                           ", found " + describe(found));
}

// Reads the members of one JSON object; `where` names the object in messages ("models[2]").
class ObjectReader {
public:
    // Keeps a reference to `value`, which must outlive the reader; the place name is owned. The
    // body tests where_ because `where` has been moved from by then.
    ObjectReader(const json& value, std::string where) : object_(value), where_(std::move(where)) {
        if (!value.is_object()) {
            wrongType(where_.empty() ? std::string("the top level") : where_, "an object", value);
        }
    }

    const std::string& where() const { return where_; }

    // The member, or nullptr when it is absent or null.
    const json* present(const char* key) const {
        // Treating null like an absent key is what lets every getter with a fallback apply it in
        // both cases. The pointer leads into the JSON value, so it is good only while that value
        // lives unchanged.
        const auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) return nullptr;
        return &*it;
    }

    // Unlike present(), this tells an absent key from a null one, as each has its own message. The
    // "missing" message carries the key alone, without the place.
    const json& required(const char* key) const {
        const auto it = object_.find(key);
        if (it == object_.end()) throw PricingJSONError(std::string("missing \"") + key + "\"");
        if (it->is_null()) throw PricingJSONError("null value for " + subject(key));
        return *it;
    }

    std::string requiredString(const char* key) const { return asString(key, required(key)); }
    // The fallback replaces an absent or null member only; a member of another type still throws.
    std::string string(const char* key, std::string fallback) const {
        const json* v = present(key);
        return v ? asString(key, *v) : std::move(fallback);
    }
    std::optional<std::string> optionalString(const char* key) const {
        const json* v = present(key);
        if (!v) return std::nullopt;
        return asString(key, *v);
    }

    double requiredNumber(const char* key) const { return asNumber(key, required(key)); }
    double number(const char* key, double fallback) const {
        const json* v = present(key);
        return v ? asNumber(key, *v) : fallback;
    }

    std::int64_t requiredInteger(const char* key) const { return asInteger(key, required(key)); }
    std::int64_t integer(const char* key, std::int64_t fallback) const {
        const json* v = present(key);
        return v ? asInteger(key, *v) : fallback;
    }

    bool boolean(const char* key, bool fallback) const {
        const json* v = present(key);
        if (!v) return fallback;
        if (!v->is_boolean()) wrongType(subject(key), "a boolean", *v);
        return v->get<bool>();
    }

    // Absent or null gives an empty list, but one element that is not a string, null included,
    // fails the whole list. A number as second entry reads: wrong type for "matches" in models[2]
    // at index 1: expected a string, found a number.
    std::vector<std::string> strings(const char* key) const {
        const json* v = present(key);
        if (!v) return {};
        if (!v->is_array()) wrongType(subject(key), "an array", *v);
        std::vector<std::string> result;
        result.reserve(v->size());
        for (std::size_t i = 0; i < v->size(); ++i) {
            const json& element = (*v)[i];
            if (!element.is_string()) {
                wrongType(subject(key) + " at index " + std::to_string(i), "a string", element);
            }
            result.push_back(element.get<std::string>());
        }
        return result;
    }

    // The caller need not check the type again: a non-null result is an array, possibly empty.
    const json* array(const char* key) const {
        const json* v = present(key);
        if (v && !v->is_array()) wrongType(subject(key), "an array", *v);
        return v;
    }

    // Gives `"input" in models[2]`, or just `"input"` when the reader has no place name.
    std::string subject(const char* key) const {
        std::string s = std::string("\"") + key + "\"";
        if (!where_.empty()) s += " in " + where_;
        return s;
    }

private:
    std::string asString(const char* key, const json& v) const {
        if (!v.is_string()) wrongType(subject(key), "a string", v);
        return v.get<std::string>();
    }

    // Accepts integers as well as floats, so a price written as 3 reads as 3.0.
    double asNumber(const char* key, const json& v) const {
        if (!v.is_number()) wrongType(subject(key), "a number", v);
        return v.get<double>();
    }

    // Accepts any JSON number that holds a whole value fitting in 64 signed bits. A value that is
    // not whole or not a number is a type error; a whole one that does not fit is a range error.
    std::int64_t asInteger(const char* key, const json& v) const {
        // is_number_integer() is true for unsigned values too, so they are excluded here and get
        // their own upper bound below.
        if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u);
        } else if (v.is_number_float()) {
            const double d = v.get<double>();
            // 200000.0 passes and reads as 200000, while 200000.5 is refused. NaN differs from
            // itself and ends here too; infinity equals its own truncation and fails the range
            // test instead.
            if (d != std::trunc(d)) wrongType(subject(key), "an integer", v);
            // 2^63 is exactly representable; anything at or beyond it does not fit.
            if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
                // The range test has to come first, because casting a double that does not fit is
                // undefined behavior.
                return static_cast<std::int64_t>(d);
            }
        } else {
            wrongType(subject(key), "an integer", v);
        }
        // Reached by an unsigned value above INT64_MAX and by a whole float outside the range.
        throw PricingJSONError("number out of range for " + subject(key));
    }

    const json& object_;
    std::string where_;
};

// Far above any real price: a negative, infinite or absurd price would give absurd costs.
constexpr double maxPrice = PricingTable::maxPrice;

// A price member of the row of `model` (none for the table's web-search price).
double checkedPrice(const ObjectReader& r, const char* key, double value,
                    const std::string& model) {
    // Both bounds are allowed, so a price of 0 is valid.
    if (std::isfinite(value) && value >= 0 && value <= maxPrice) return value;
    std::string subject = r.subject(key);
    if (!model.empty()) subject += " of the model " + model;
    // Compared as a string_view because == on two char pointers would compare addresses, not text.
    // The key picks the unit named in the message.
    const bool perRequest = std::string_view(key) == "webSearchPerRequest";
    throw PricingJSONError("price out of range for " + subject +
                           ": expected 0 to 1000000 USD per " +
                           (perRequest ? "request" : "million tokens"));
}

// There are no fallbacks here: once a long-context object is given, its threshold and all its
// prices must be present.
LongContextPrice readLongContext(const ObjectReader& r, const std::string& model) {
    const auto price = [&](const char* key) {
        return checkedPrice(r, key, r.requiredNumber(key), model);
    };
    // A braced list is evaluated from left to right, so with several bad members the first one in
    // this order is reported.
    return LongContextPrice{
        .thresholdTokens = r.requiredInteger("thresholdTokens"),
        .input = price("input"),
        .output = price("output"),
        .cacheWrite5m = price("cacheWrite5m"),
        .cacheWrite1h = price("cacheWrite1h"),
        .cacheRead = price("cacheRead"),
    };
}

ModelPrice readModelPrice(const ObjectReader& r) {
    ModelPrice price;
    // Read first, since the price messages name the id and displayName falls back to it.
    price.id = r.requiredString("id");
    // Fallbacks pass the range check as well. The lambda reads price.id through a reference, so
    // the id has to be set before the first call.
    const auto checked = [&](const char* key, double fallback) {
        return checkedPrice(r, key, r.number(key, fallback), price.id);
    };
    price.displayName = r.string("displayName", price.id);
    price.provider = r.string("provider", "other");
    price.matches = r.strings("matches");
    price.input = checked("input", 0);
    price.output = checked("output", 0);
    // The order matters, because each fallback is a price already read. With input 3 and no cache
    // prices, all three cache prices become 3. With input 3 and cacheWrite5m 3.75, cacheWrite1h
    // becomes 3.75 and cacheRead stays 3.
    price.cacheWrite5m = checked("cacheWrite5m", price.input);
    price.cacheWrite1h = checked("cacheWrite1h", price.cacheWrite5m);
    price.cacheRead = checked("cacheRead", price.input);
    price.fastMultiplier = r.number("fastMultiplier", 1.0);
    if (const json* longContext = r.present("longContext")) {
        // Extends the path for messages, as in "models[2].longContext"; a row read on its own has
        // no path to extend.
        const std::string where = r.where().empty() ? "longContext" : r.where() + ".longContext";
        price.longContext = readLongContext(ObjectReader(*longContext, where), price.id);
    }
    price.estimate = r.boolean("estimate", false);
    price.note = r.optionalString("note");
    return price;
}

// Writes finite numbers only: JSON has no infinity or NaN, and nlohmann would write null.
json finiteNumber(double value, const char* key, std::string_view owner) {
    if (!std::isfinite(value)) {
        throw PricingJSONError(std::string("cannot write \"") + key + "\" of " +
                               std::string(owner) + ": not a finite number");
    }
    return value;
}

// `owner` says in an error message whose prices these are, as the struct itself holds no name.
json writeLongContext(const LongContextPrice& p, std::string_view owner) {
    return json{
        {"thresholdTokens", p.thresholdTokens},
        {"input", finiteNumber(p.input, "input", owner)},
        {"output", finiteNumber(p.output, "output", owner)},
        {"cacheWrite5m", finiteNumber(p.cacheWrite5m, "cacheWrite5m", owner)},
        {"cacheWrite1h", finiteNumber(p.cacheWrite1h, "cacheWrite1h", owner)},
        {"cacheRead", finiteNumber(p.cacheRead, "cacheRead", owner)},
    };
}

}  // namespace

nlohmann::json toJSON(const LongContextPrice& price) {
    return writeLongContext(price, "the long-context prices");
}

nlohmann::json toJSON(const ModelPrice& price) {
    const std::string owner = "the row " + price.id;
    // The list becomes a JSON object because each entry is a pair that starts with a string. A
    // pair of another shape would turn the whole list into an array.
    json result{
        {"id", price.id},
        {"displayName", price.displayName},
        {"provider", price.provider},
        {"matches", price.matches},
        {"input", finiteNumber(price.input, "input", owner)},
        {"output", finiteNumber(price.output, "output", owner)},
        {"cacheWrite5m", finiteNumber(price.cacheWrite5m, "cacheWrite5m", owner)},
        {"cacheWrite1h", finiteNumber(price.cacheWrite1h, "cacheWrite1h", owner)},
        {"cacheRead", finiteNumber(price.cacheRead, "cacheRead", owner)},
        {"fastMultiplier", finiteNumber(price.fastMultiplier, "fastMultiplier", owner)},
        {"estimate", price.estimate},
    };
    // Left out when absent, not written as null; readModelPrice takes the missing key back as no
    // long-context price.
    if (price.longContext) {
        result["longContext"] =
            writeLongContext(*price.longContext, "the long context of " + owner);
    }
    if (price.note) result["note"] = *price.note;
    return result;
}

nlohmann::json toJSON(const PricingTable& table) {
    // Made as an array from the start so that a table without rows writes [] and not null.
    json models = json::array();
    for (const ModelPrice& row : table.models) models.push_back(toJSON(row));
    json result{
        {"schemaVersion", table.schemaVersion},
        {"updated", table.updated},
        {"currency", table.currency},
        {"webSearchPerRequest",
         finiteNumber(table.webSearchPerRequest, "webSearchPerRequest", "the table")},
        {"models", std::move(models)},
    };
    if (table.notes) result["notes"] = *table.notes;
    return result;
}

// The empty place and model names keep both out of the messages. The parameter hides the `json`
// alias inside this function.
LongContextPrice longContextPriceFromJSON(const nlohmann::json& json) {
    return readLongContext(ObjectReader(json, ""), "");
}

ModelPrice modelPriceFromJSON(const nlohmann::json& json) {
    return readModelPrice(ObjectReader(json, ""));
}

// Every key is optional at this level, so an empty object gives a table of defaults without rows.
// A row that is present must still have its id.
PricingTable pricingTableFromJSON(const nlohmann::json& json) {
    const ObjectReader r(json, "");
    PricingTable table;
    table.schemaVersion = r.integer("schemaVersion", 1);
    table.updated = r.string("updated", "");
    table.currency = r.string("currency", "USD");
    table.webSearchPerRequest =
        checkedPrice(r, "webSearchPerRequest", r.number("webSearchPerRequest", 0.01), "");
    table.notes = r.optionalString("notes");
    // An absent or null "models" leaves the list empty. Rows keep their order, and one bad row
    // fails the whole table.
    if (const auto* models = r.array("models")) {
        table.models.reserve(models->size());
        for (std::size_t i = 0; i < models->size(); ++i) {
            // The index goes into the place name, so a fault in the third row is reported in
            // models[2].
            table.models.push_back(
                readModelPrice(ObjectReader((*models)[i], "models[" + std::to_string(i) + "]")));
        }
    }
    return table;
}

}  // namespace corvane
