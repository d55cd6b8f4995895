#pragma once
// The clickable session rows of the panel's and the popup's lists, rebuilt whole when the
// sessions change.

#include <functional>
#include <utility>
#include <vector>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvaneKit/Support/Date.h"
#include "CorvanePro/Components/RowButton.h"
#include "CorvanePro/Components/SessionRow.h"

namespace corvane {

using SessionRowButtons = std::vector<std::pair<RowButton*, SessionRow*>>;

// Replaces `rows` with one shown row button per session of `sessions`, under `parent`. A click
// looks its session up in `sessions` (by id, when clicked) and hands it to `onSelect`; `sessions`
// must outlive the rows.
void rebuildSessionRows(SessionRowButtons& rows, const std::vector<SessionSnapshot>& sessions,
                        Date now, SessionRow::Style style, const RowButton::Look& look,
                        QWidget* parent, std::function<void(const SessionSnapshot&)> onSelect);

}  // namespace corvane
