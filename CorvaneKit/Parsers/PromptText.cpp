#include "CorvaneKit/Parsers/PromptText.h"

#include <algorithm>
#include <array>

#include "CorvaneKit/Support/UnicodeText.h"

namespace corvane::PromptText {

namespace {

constexpr std::array<std::string_view, 5> removedTags = {"system-reminder", "command-message",
                                                         "command-args", "local-command-caveat",
                                                         "user-prompt-submit-hook"};

// Where `open` begins within the last bytes of `out` and runs on into `rest`, or npos. Removing a
// span joins the text on both sides, and the join may spell a new opening tag.
std::size_t straddlingStart(const std::string& out, std::string_view rest, std::string_view open) {
    const std::size_t tail = std::min(out.size(), open.size() - 1);
    for (std::size_t start = out.size() - tail; start < out.size(); ++start) {
        const std::size_t inOut = out.size() - start;
        if (std::string_view(out).substr(start) == open.substr(0, inOut) &&
            rest.substr(0, open.size() - inOut) == open.substr(inOut)) {
            return start;
        }
    }
    return std::string::npos;
}

// Repeatedly removes the first opening tag through the first closing tag after it, until an
// opening tag is missing or unclosed. One pass over the text however many spans it holds.
std::string removingSpans(std::string_view text, std::string_view name) {
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    if (text.find(open) == std::string_view::npos) return std::string(text);

    std::string out;  // the text before `rest`; it holds no whole opening tag
    out.reserve(text.size());
    std::string_view rest = text;
    for (;;) {
        if (const std::size_t start = straddlingStart(out, rest, open);
            start != std::string::npos) {
            const std::size_t closing = rest.find(close, open.size() - (out.size() - start));
            if (closing == std::string_view::npos) break;
            out.resize(start);
            rest.remove_prefix(closing + close.size());
            continue;
        }
        const std::size_t opening = rest.find(open);
        if (opening == std::string_view::npos) break;
        const std::size_t closing = rest.find(close, opening + open.size());
        if (closing == std::string_view::npos) break;
        out.append(rest.substr(0, opening));
        rest.remove_prefix(closing + close.size());
    }
    out.append(rest);
    return out;
}

}  // namespace

std::string clean(std::string_view text) {
    std::string cleaned(text);
    for (const std::string_view name : removedTags) cleaned = removingSpans(cleaned, name);

    constexpr std::string_view nameOpen = "<command-name>";
    constexpr std::string_view nameClose = "</command-name>";
    std::string_view kept = cleaned;
    if (const std::size_t open = kept.find(nameOpen); open != std::string_view::npos) {
        const std::size_t bodyStart = open + nameOpen.size();
        if (const std::size_t close = kept.find(nameClose, bodyStart);
            close != std::string_view::npos) {
            kept = kept.substr(bodyStart, close - bodyStart);
        }
    }
    return collapsingWhitespace(kept);
}

}  // namespace corvane::PromptText
