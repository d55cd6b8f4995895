#include "CorvaneKit/Parsers/PromptText.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "CorvaneKit/Support/UnicodeText.h"

namespace corvane::PromptText {

namespace {

struct Tag {
    std::string_view open;
    std::string_view close;
};

// Removed in this order.
constexpr std::array<Tag, 5> removedTags = {{
    {"<system-reminder>", "</system-reminder>"},
    {"<command-message>", "</command-message>"},
    {"<command-args>", "</command-args>"},
    {"<local-command-caveat>", "</local-command-caveat>"},
    {"<user-prompt-submit-hook>", "</user-prompt-submit-hook>"},
}};

constexpr Tag commandName = {"<command-name>", "</command-name>"};

// Where `open` begins within the last bytes of `kept` and runs on into `rest`, or npos. Removing
// a span joins the text on both sides, and the join may spell a new opening tag.
std::size_t straddlingStart(std::string_view kept, std::string_view rest, std::string_view open) {
    const std::size_t tail = std::min(kept.size(), open.size() - 1);
    for (std::size_t start = kept.size() - tail; start < kept.size(); ++start) {
        const std::size_t inKept = kept.size() - start;
        if (kept.substr(start) == open.substr(0, inKept) &&
            rest.substr(0, open.size() - inKept) == open.substr(inKept)) {
            return start;
        }
    }
    return std::string_view::npos;
}

// Repeatedly removes the first opening tag through the first closing tag after it, until an
// opening tag is missing or unclosed, in place: the kept text is moved to the front of `text`
// as the rest is read, in one pass however many spans it holds.
void removeSpans(std::string& text, const Tag& tag) {
    const std::size_t first = std::string_view(text).find(tag.open);
    if (first == std::string_view::npos) return;
    char* const data = text.data();
    std::size_t kept = 0;  // data[0, kept) holds no whole opening tag
    std::size_t read = 0;  // data[read, size) is still to be read
    const auto rest = [&] { return std::string_view(data + read, text.size() - read); };
    const auto keep = [&](std::size_t count) {
        std::memmove(data + kept, data + read, count);
        kept += count;
        read += count;
    };
    for (;;) {
        if (const std::size_t start = straddlingStart({data, kept}, rest(), tag.open);
            start != std::string_view::npos) {
            const std::size_t closing = rest().find(tag.close, tag.open.size() - (kept - start));
            if (closing == std::string_view::npos) break;
            kept = start;
            read += closing + tag.close.size();
            continue;
        }
        const std::size_t opening = rest().find(tag.open);
        if (opening == std::string_view::npos) break;
        const std::size_t closing = rest().find(tag.close, opening + tag.open.size());
        if (closing == std::string_view::npos) break;
        keep(opening);
        read += closing - opening + tag.close.size();
    }
    keep(text.size() - read);
    text.resize(kept);
}

}  // namespace

std::string clean(std::string_view text) {
    std::string cleaned;
    clean(text, cleaned);
    return cleaned;
}

void clean(std::string_view text, std::string& cleaned) {
    // Every step works in the result's own storage.
    cleaned.assign(text);
    // Most prompts hold no tag at all: one pass over them.
    if (text.find('<') == std::string_view::npos) {
        collapseWhitespace(cleaned, 0, cleaned.size());
        return;
    }
    for (const Tag& tag : removedTags) removeSpans(cleaned, tag);
    std::size_t begin = 0;
    std::size_t end = cleaned.size();
    const std::string_view view = cleaned;
    if (const std::size_t open = view.find(commandName.open); open != std::string_view::npos) {
        const std::size_t bodyStart = open + commandName.open.size();
        if (const std::size_t close = view.find(commandName.close, bodyStart);
            close != std::string_view::npos) {
            begin = bodyStart;
            end = close;
        }
    }
    collapseWhitespace(cleaned, begin, end);
}

}  // namespace corvane::PromptText
