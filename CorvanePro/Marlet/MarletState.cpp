/*
 * Each setter compares, stores and only then emits, so a slot that reads the state back already
 * finds the new value, and one that sets that same value again stops at the comparison instead of
 * starting a loop.
 */
#include "CorvanePro/Marlet/MarletState.h"

#include <utility>

namespace corvane {

MarletState::MarletState(MarletGeometry geometry, QObject* parent)
    : QObject(parent), geometry_(std::move(geometry)) {}

void MarletState::setExpanded(bool expanded) {
    if (isExpanded_ == expanded) return;
    isExpanded_ = expanded;
    emit isExpandedChanged(expanded);
}

void MarletState::setPinned(bool pinned) {
    if (isPinned_ == pinned) return;
    isPinned_ = pinned;
    emit isPinnedChanged(pinned);
}

void MarletState::setGeometry(const MarletGeometry& geometry) {
    if (geometry_ == geometry) return;
    geometry_ = geometry;
    emit geometryChanged();
}

void MarletState::setJumpMessage(std::optional<QString> message) {
    if (jumpMessage_ == message) return;
    jumpMessage_ = std::move(message);
    emit jumpMessageChanged();
}

}  // namespace corvane
