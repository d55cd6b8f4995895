#include "CorvanePro/MainWindow/MainWindowState.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace corvane {
namespace {

TEST(MainWindowState, ShowSessionSelectsItInTheHistory) {
    MainWindowState state;
    EXPECT_EQ(state.section(), MainSection::overview);
    EXPECT_EQ(state.selectedSessionID(), std::nullopt);
    state.setSearchText("web");

    QSignalSpy sections(&state, &MainWindowState::sectionChanged);
    QSignalSpy selections(&state, &MainWindowState::selectedSessionIDChanged);
    QSignalSpy searches(&state, &MainWindowState::searchTextChanged);
    state.showSession("claude:s1");
    EXPECT_EQ(state.section(), MainSection::history);
    EXPECT_EQ(state.selectedSessionID(), QString("claude:s1"));
    EXPECT_EQ(state.searchText(), "");

    state.showSession("claude:s1");
    EXPECT_EQ(sections.count(), 1) << "equal values notify nobody";
    EXPECT_EQ(selections.count(), 1);
    EXPECT_EQ(searches.count(), 1);

    state.showSession("codex:s2");
    EXPECT_EQ(sections.count(), 1);
    EXPECT_EQ(selections.count(), 2);
}

}  // namespace
}  // namespace corvane
