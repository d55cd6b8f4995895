#include "CorvaneKit/Support/TextTruncation.h"

#include "CorvaneKit/Support/UnicodeText.h"

namespace corvane {

std::string truncated(std::string_view text, int n) {
    std::string result;
    assignTruncated(result, text, n);
    return result;
}

void assignTruncated(std::string& out, std::string_view text, int n) {
    const std::string_view trimmed = trimmingWhitespaceAndNewlines(text);
    const std::size_t limit = n > 0 ? static_cast<std::size_t>(n) : 0;
    // A character takes at least one byte, so a text of no more bytes than the limit fits.
    if (trimmed.size() <= limit || graphemePrefixLength(trimmed, limit) == trimmed.size()) {
        out.assign(trimmed);
        return;
    }
    const std::size_t kept = limit > 0 ? limit - 1 : 0;
    const std::string_view prefix =
        trimmingWhitespace(trimmed.substr(0, graphemePrefixLength(trimmed, kept)));
    constexpr std::string_view ellipsis = "\u2026";
    // Sized once: appending the ellipsis to the prefix alone would double the buffer, and
    // records keep thousands of these texts.
    std::string shortened;
    shortened.reserve(prefix.size() + ellipsis.size());
    shortened.append(prefix).append(ellipsis);
    out = std::move(shortened);
}

}  // namespace corvane
