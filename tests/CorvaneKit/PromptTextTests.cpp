#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CorvaneKit/Parsers/PromptText.h"

using namespace corvane;

struct CleanCase {
    std::string text;
    std::string expected;
};

TEST(PromptText, Table) {
    const CleanCase cases[] = {
        {"  fix the\n\n build\t now ", "fix the build now"},
        {"<system-reminder>be brief</system-reminder>fix it", "fix it"},
        {"a <system-reminder>x</system-reminder> b <system-reminder>y</system-reminder> c",
         "a b c"},
        {"<system-reminder>only this</system-reminder>", ""},
        {"<command-message>review</command-message>\n<command-name>/review</command-name>\n"
         "<command-args>src</command-args>",
         "/review"},
        {"<local-command-caveat>Caveat: ...</local-command-caveat>hello", "hello"},
        {"<user-prompt-submit-hook>hook said</user-prompt-submit-hook>go", "go"},
        // An unclosed span and all after it stay; earlier spans of the same tag are removed.
        {"<system-reminder>a</system-reminder>keep <system-reminder>open",
         "keep <system-reminder>open"},
        // The closing tag must begin after the opening tag ends.
        {"<system-reminder></system-reminder>x", "x"},
        {"x</system-reminder><system-reminder>", "x</system-reminder><system-reminder>"},
        // Removing a span can join a new opening tag, which is then removed as well.
        {"<system-<system-reminder>x</system-reminder>reminder>a</system-reminder>b", "b"},
        // The command name wins only when it is closed after it opens.
        {"run <command-name>/init</command-name> please", "/init"},
        {"</command-name>x<command-name>", "</command-name>x<command-name>"},
        {"<command-name>  /a   b </command-name>", "/a b"},
        // Unicode white space separates words too.
        {"a\u00A0\u2003b\u2028c\u3000", "a b c"},
        {"", ""},
        {" \n\t", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PromptText::clean(c.text), c.expected) << c.text;

    // One buffer through every case, as a reader of many prompts keeps it: nothing of an
    // earlier, longer prompt may remain.
    std::string cleaned = "an earlier prompt that is longer than any of the cases above, by far";
    for (const auto& c : cases) {
        PromptText::clean(c.text, cleaned);
        EXPECT_EQ(cleaned, c.expected) << c.text;
    }
}

namespace {

// The removal as plainly stated: find, erase, start over.
std::string naiveRemoval(std::string text, const std::string& name) {
    const std::string open = "<" + name + ">";
    const std::string close = "</" + name + ">";
    for (;;) {
        const auto start = text.find(open);
        if (start == std::string::npos) return text;
        const auto end = text.find(close, start + open.size());
        if (end == std::string::npos) return text;
        text.erase(start, end + close.size() - start);
    }
}

}  // namespace

TEST(PromptText, RemovalMatchesTheRepeatedSearchOnEveryShortMix) {
    const std::vector<std::string> pieces = {"<system-reminder>", "</system-reminder>", "<system-",
                                             "reminder>",         "</system-",          "x"};
    std::vector<std::string> texts = {""};
    for (int length = 0; length < 5; ++length) {
        std::vector<std::string> longer;
        for (const auto& text : texts) {
            for (const auto& piece : pieces) longer.push_back(text + piece);
        }
        for (const auto& text : longer) {
            // No white space in these texts, so cleaning leaves nothing but the removal.
            ASSERT_EQ(PromptText::clean(text), naiveRemoval(text, "system-reminder")) << text;
        }
        texts = std::move(longer);
    }
}

TEST(PromptText, ManySpansInOneLongText) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "w <system-reminder>r</system-reminder>";
    const std::string cleaned = PromptText::clean(text);
    EXPECT_EQ(cleaned.size(), 20000u * 2 - 1);
}
