/*
 * Checks the agent kind's text conversions, ordering and name lookups against literal values. The
 * conversion is tried in both directions: fromRawValue yields an optional that is empty for
 * unknown text, while rawValue starts from a valid kind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CorvaneKit/Model/AgentKind.h"

using namespace corvane;

TEST(AgentKind, RawValuesAreExactAndCaseSensitive) {
    EXPECT_EQ(fromRawValue<AgentKind>("claude"), AgentKind::claude);
    EXPECT_EQ(fromRawValue<AgentKind>("gemini"), AgentKind::gemini);
    EXPECT_FALSE(fromRawValue<AgentKind>("Claude").has_value());
    EXPECT_FALSE(fromRawValue<AgentKind>("").has_value());
    EXPECT_EQ(rawValue(AgentKind::codex), "codex");
}

TEST(AgentKind, SortsInDeclarationOrder) {
    // The list starts with gemini, which belongs last, so the expected order cannot come from a
    // vector left as it was.
    std::vector<AgentKind> kinds{AgentKind::gemini, AgentKind::claude, AgentKind::codex};
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds,
              (std::vector<AgentKind>{AgentKind::claude, AgentKind::codex, AgentKind::gemini}));
}

TEST(AgentKind, GeminiOwnsTwoExecutableNames) {
    auto gemini = executableNames(AgentKind::gemini);
    EXPECT_EQ(std::vector<std::string_view>(gemini.begin(), gemini.end()),
              (std::vector<std::string_view>{"gemini", "agy"}));
    EXPECT_EQ(executableNames(AgentKind::claude).size(), 1u);
    EXPECT_EQ(displayName(AgentKind::claude), "Claude Code");
    EXPECT_EQ(shortName(AgentKind::claude), "Claude");
}
