#pragma once
// The guide shown once when a jump could not raise the exact window: why, what this desktop
// needs, and whether it has it now, asked again every second while shown.

#include <QWidget>
#include <functional>

#include "CorvanePro/Components/SecondsWhileShown.h"

class QLabel;
class QPushButton;

namespace corvane {

class SymbolLabel;

class AccessibilityGuideView : public QWidget {
public:
    static constexpr int width = 520;
    static constexpr int height = 360;
    static constexpr int refreshSeconds = 1;

    AccessibilityGuideView(std::function<void()> onClose,
                           std::function<bool()> isWindowControlAvailable,
                           QWidget* parent = nullptr);

    // Asks whether windows can be raised and draws again.
    void refresh();
    bool trusted() const { return trusted_; }
    QPushButton* closeButton() const { return close_; }
    SymbolLabel* stateLabel() const { return state_; }

private:
    std::function<void()> onClose_;
    std::function<bool()> isWindowControlAvailable_;
    bool trusted_ = false;
    SecondsWhileShown* timeline_;
    SymbolLabel* state_;
    QPushButton* close_;
};

}  // namespace corvane
