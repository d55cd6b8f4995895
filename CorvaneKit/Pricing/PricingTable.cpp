/*
 * Finds the table row for a model identifier as an agent wrote it. normalize() cuts the identifier
 * down in a fixed order of steps, and price() compares the result with the rows in two passes,
 * first for equality and then for the longest prefix. Only the identifier asked for is normalized;
 * row ids and `matches` entries are merely lower-cased, so they need to be stored in normal form
 * to match dependably. The hash functions at the end serve the table types.
 */
#include "CorvaneKit/Pricing/PricingTable.h"

#include <algorithm>
#include <array>

#include "CorvaneKit/Support/Hashing.h"
#include "CorvaneKit/Support/UnicodeText.h"

namespace corvane {
namespace {

constexpr std::array<std::string_view, 4> providerPrefixes{"models/", "anthropic/", "openai/",
                                                           "google/"};

char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isASCII(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isSeparator(char c) { return c == '-' || c == '.' || c == ':' || c == '_' || c == '/'; }

bool isDigits(std::string_view s, std::size_t length) {
    return s.size() == length &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `candidate` in lower case is the beginning of the lower-case `key`. Row ids are almost
// always ASCII, which is compared without building a lower-case copy.
bool lowerHasPrefix(std::string_view key, std::string_view candidate) {
    if (!isASCII(candidate)) return key.starts_with(lowercased(candidate));
    if (candidate.size() > key.size()) return false;
    for (std::size_t i = 0; i < candidate.size(); ++i) {
        if (lowerASCII(candidate[i]) != key[i]) return false;
    }
    return true;
}

bool lowerEquals(std::string_view key, std::string_view candidate) {
    if (!isASCII(candidate)) return key == lowercased(candidate);
    // With equal sizes, a prefix match is equality.
    return candidate.size() == key.size() && lowerHasPrefix(key, candidate);
}

// The length in bytes of `candidate` in lower case.
std::size_t lowerLength(std::string_view candidate) {
    // Lowering non-ASCII text can change its size in bytes, and price() uses this length as an
    // index into the lower-case key.
    return isASCII(candidate) ? candidate.size() : lowercased(candidate).size();
}

// The text without a trailing snapshot date: an 8-digit last piece, or year-month-day pieces.
std::string_view withoutDate(std::string_view text) {
    const auto dashes = std::count(text.begin(), text.end(), '-');
    if (dashes < 1) return text;
    const std::size_t p3 = text.rfind('-');
    // "claude-sonnet-4-20250514" becomes "claude-sonnet-4". Only the digits are counted; whether
    // they form a real date is not checked.
    if (isDigits(text.substr(p3 + 1), 8)) return text.substr(0, p3);
    // Three dashes guarantee that p2 and p1 exist and that p3 - 1 and p2 - 1 cannot wrap below
    // zero.
    if (dashes < 3) return text;
    const std::size_t p2 = text.rfind('-', p3 - 1);
    const std::size_t p1 = text.rfind('-', p2 - 1);
    // In "gpt-4o-2024-08-06" the pieces after p1, p2 and p3 are "2024", "08" and "06", which
    // leaves "gpt-4o".
    if (isDigits(text.substr(p1 + 1, p2 - p1 - 1), 4) &&
        isDigits(text.substr(p2 + 1, p3 - p2 - 1), 2) && isDigits(text.substr(p3 + 1), 2)) {
        return text.substr(0, p1);
    }
    return text;
}

}  // namespace

// The order of the cuts matters, since the date is recognized only at the very end of the text.
// "us.anthropic.claude-sonnet-4-20250514-v1:0" first loses everything through "anthropic.", then
// "-v1:0", then the date, and ends as "claude-sonnet-4".
std::string PricingTable::normalize(std::string_view model) {
    const std::string text = lowercased(trimmingWhitespaceAndNewlines(model));

    // The steps below only narrow this view, so `text` must stay alive and unchanged until the
    // final copy.
    std::string_view view(text);
    if (const auto bracket = view.find('['); bracket != std::string_view::npos) {
        view = view.substr(0, bracket);
    }
    if (const auto at = view.find('@'); at != std::string_view::npos) view = view.substr(0, at);
    // Each prefix is tried once, in array order: "models/google/x" loses both, while
    // "google/models/x" keeps "models/x".
    for (std::string_view prefix : providerPrefixes) {
        if (view.starts_with(prefix)) view.remove_prefix(prefix.size());
    }
    // The search is not tied to the start, so a region in front of the wrapper goes with it.
    if (const auto wrapper = view.find("anthropic."); wrapper != std::string_view::npos) {
        view.remove_prefix(wrapper + std::string_view("anthropic.").size());
    }
    if (const auto version = view.find("-v1:"); version != std::string_view::npos) {
        view = view.substr(0, version);
    }
    if (view.ends_with("-latest")) view.remove_suffix(std::string_view("-latest").size());
    return std::string(withoutDate(view));
}

std::optional<ModelPrice> PricingTable::price(std::string_view model) const {
    const std::string key = normalize(model);
    // An empty key would otherwise equal a row whose id is blank.
    if (key.empty() || key == "<synthetic>") return std::nullopt;

    // Equality is tried on the whole table first, so a prefix match in an early row cannot hide an
    // exact one further down. The first equal row wins.
    for (const ModelPrice& row : models) {
        if (lowerEquals(key, row.id) ||
            std::any_of(row.matches.begin(), row.matches.end(),
                        [&](const std::string& m) { return lowerEquals(key, m); })) {
            return row;
        }
    }

    const ModelPrice* best = nullptr;
    std::size_t bestLength = 0;
    const auto consider = [&](const ModelPrice& row, std::string_view candidate) {
        const std::size_t length = lowerLength(candidate);
        // For the key "gpt-4o-mini", the id "gpt-4" fails because "o" follows it, while "gpt-4o"
        // passes because "-" does. The size test must precede key[length], and the strict
        // comparison with bestLength leaves a tie to the earlier row.
        if (length > 0 && length < key.size() && length > bestLength && isSeparator(key[length]) &&
            lowerHasPrefix(key, candidate)) {
            best = &row;
            bestLength = length;
        }
    };
    // Ids and `matches` entries compete by length alone, so a long entry in a late row beats a
    // short id in an early one.
    for (const ModelPrice& row : models) {
        consider(row, row.id);
        for (const std::string& m : row.matches) consider(row, m);
    }
    if (best) return *best;
    return std::nullopt;
}

}  // namespace corvane

// This hash and the two below take in the same fields that the defaulted operator== compares;
// hashing something equality ignores would let equal values hash differently.
std::size_t std::hash<corvane::LongContextPrice>::operator()(
    const corvane::LongContextPrice& p) const noexcept {
    return corvane::hashValues(p.thresholdTokens, p.input, p.output, p.cacheWrite5m, p.cacheWrite1h,
                               p.cacheRead);
}

std::size_t std::hash<corvane::ModelPrice>::operator()(
    const corvane::ModelPrice& p) const noexcept {
    return corvane::hashValues(p.id, p.displayName, p.provider, p.matches, p.input, p.output,
                               p.cacheWrite5m, p.cacheWrite1h, p.cacheRead, p.fastMultiplier,
                               p.longContext, p.estimate, p.note);
}

std::size_t std::hash<corvane::PricingTable>::operator()(
    const corvane::PricingTable& t) const noexcept {
    return corvane::hashValues(t.schemaVersion, t.updated, t.currency, t.webSearchPerRequest,
                               t.notes, t.models);
}
