/*
 * Turns a model identifier into a short display name. The identifier is lowercased, told apart by
 * its prefix and cut at its dashes; Claude names are rebuilt around a family word and a version,
 * while GPT and Gemini names keep every piece in order. The pieces are views into the lowercased
 * copy, so that copy has to live until the name is built. Whatever fits no form is returned as it
 * was passed, case included.
 */
#include "CorvaneKit/Model/ModelNames.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "CorvaneKit/Support/UnicodeText.h"

namespace corvane::ModelNames {

namespace {

// The parts between "-" characters, empty parts dropped.
std::vector<std::string_view> pieces(std::string_view text) {
    std::vector<std::string_view> result;
    while (!text.empty()) {
        const auto dash = text.find('-');
        const auto piece = text.substr(0, dash);
        if (!piece.empty()) result.push_back(piece);
        // Without this stop the last piece would loop forever: npos + 1 wraps to 0 and removes
        // nothing.
        if (dash == std::string_view::npos) break;
        text.remove_prefix(dash + 1);
    }
    return result;
}

// At most two characters, each of them numeric.
bool isShortNumeric(std::string_view piece) {
    for (int characters = 0; !piece.empty(); ++characters) {
        // The third character ends the check, so a date piece such as 20250805 is not taken for a
        // version number.
        if (characters == 2 || !startsWithNumber(piece)) return false;
        piece.remove_prefix(graphemePrefixLength(piece, 1));
    }
    return true;
}

bool isFamilyWord(std::string_view piece) {
    return std::find(familyWords.begin(), familyWords.end(), piece) != familyWords.end();
}

std::string capitalizedIfWord(std::string_view piece) {
    return startsWithLetter(piece) ? capitalized(piece) : std::string(piece);
}

// The family word capitalised, then the leading short numeric pieces from `version` joined by ".".
std::string familyName(std::string_view family, std::span<const std::string_view> version) {
    std::string name = capitalized(family);
    char separator = ' ';
    for (const auto piece : version) {
        // The first longer or non-numeric piece ends the version: opus, 4, 1, 20250805 gives "Opus
        // 4.1".
        if (!isShortNumeric(piece)) break;
        name += separator;
        name += piece;
        separator = '.';
    }
    return name;
}

std::optional<std::string> claudeName(const std::vector<std::string_view>& parts) {
    if (parts.empty()) return std::nullopt;
    if (isFamilyWord(parts.front())) {
        return familyName(parts.front(), std::span(parts).subspan(1));
    }
    const auto family = std::find_if(parts.begin(), parts.end(), isFamilyWord);
    if (family == parts.end()) return std::nullopt;
    // The version may stand before the family, so it is read from the first piece: 3, 5, sonnet
    // gives "Sonnet 3.5", ending at the family word itself.
    return familyName(*family, parts);
}

std::string joinedWords(std::string first, const std::vector<std::string_view>& rest) {
    for (const auto piece : rest) {
        first += ' ';
        first += capitalizedIfWord(piece);
    }
    return first;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string displayName(std::string_view modelIdentifier) {
    const std::string lower = lowercased(modelIdentifier);
    const std::string_view id = lower;
    if (startsWith(id, "claude-")) {
        // With no family word there is no name, and control falls through to the unchanged
        // identifier.
        if (auto name = claudeName(pieces(id.substr(7)))) return *name;
    } else if (startsWith(id, "gpt-")) {
        auto parts = pieces(id.substr(4));
        if (parts.empty()) return std::string(modelIdentifier);
        std::string first = "GPT-" + std::string(parts.front());
        parts.erase(parts.begin());
        return joinedWords(std::move(first), parts);
    } else if (startsWith(id, "gemini-")) {
        return joinedWords("Gemini", pieces(id.substr(7)));
    }
    return std::string(modelIdentifier);
}

}  // namespace corvane::ModelNames
