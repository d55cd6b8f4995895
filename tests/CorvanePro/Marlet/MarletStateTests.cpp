/*
 * Drives MarletState through its setters and counts the change signals with one spy for each
 * property. First each setter gets the value already held, which must stay silent; then come new
 * values, some of them set twice.
 */
#include "CorvanePro/Marlet/MarletState.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace corvane {
namespace {

TEST(MarletState, StartsCollapsedUnpinnedWithoutMessageAndNotifiesRealChangesOnly) {
    MarletState state(MarletGeometry::fallback());
    EXPECT_FALSE(state.isExpanded());
    EXPECT_FALSE(state.isPinned());
    EXPECT_EQ(state.jumpMessage(), std::nullopt);
    EXPECT_EQ(state.geometry(), MarletGeometry::fallback());

    QSignalSpy expanded(&state, &MarletState::isExpandedChanged);
    QSignalSpy pinned(&state, &MarletState::isPinnedChanged);
    QSignalSpy geometry(&state, &MarletState::geometryChanged);
    QSignalSpy message(&state, &MarletState::jumpMessageChanged);
    state.setExpanded(false);
    state.setPinned(false);
    state.setGeometry(MarletGeometry::fallback());
    state.setJumpMessage(std::nullopt);
    EXPECT_EQ(expanded.count() + pinned.count() + geometry.count() + message.count(), 0);

    state.setExpanded(true);
    state.setExpanded(true);
    state.setPinned(true);
    MarletGeometry notch = MarletGeometry::fallback();
    notch.hasNotch = true;
    notch.notchWidth = 185;
    state.setGeometry(notch);
    state.setGeometry(notch);
    state.setJumpMessage(QStringLiteral("Opened Konsole"));
    state.setJumpMessage(QStringLiteral("Opened Konsole"));
    // QString() inside the optional is a value, unlike std::nullopt, so it differs from the text
    // before it. The repeated "Opened Konsole" is silent, and the count ends at 2.
    state.setJumpMessage(QString());
    EXPECT_EQ(expanded.count(), 1);
    EXPECT_EQ(pinned.count(), 1);
    EXPECT_EQ(geometry.count(), 1);
    EXPECT_EQ(message.count(), 2) << "an empty message is still a message";
}

}  // namespace
}  // namespace corvane
