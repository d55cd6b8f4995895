#pragma once
// Tooltips in the palette of the widget that shows them, so that the dark panel and popup get
// dark tooltips rather than the desktop's default ones.

namespace corvane::ToolTips {

// Installs the application-wide filter once; later calls do nothing.
void followWidgetPalettes();

}  // namespace corvane::ToolTips
