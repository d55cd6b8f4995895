#pragma once
// The look of the views' session lists: a frameless, transparent scroll area whose vertical
// scroll bar is a thin light handle, so the panel's own background shows through.

class QScrollArea;

namespace corvane {

// Call after the content widget is set: the scroll area fills its content's background on
// setWidget.
void styleTransparentList(QScrollArea& area);

}  // namespace corvane
