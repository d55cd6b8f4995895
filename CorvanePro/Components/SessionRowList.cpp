#include "CorvanePro/Components/SessionRowList.h"

#include <algorithm>

namespace corvane {

void rebuildSessionRows(SessionRowButtons& rows, const std::vector<SessionSnapshot>& sessions,
                        Date now, SessionRow::Style style, const RowButton::Look& look,
                        QWidget* parent, std::function<void(const SessionSnapshot&)> onSelect) {
    // Out of the tree at once, deleted later: the clicked row may be the one asking.
    for (auto& [button, row] : rows) {
        button->setParent(nullptr);
        button->deleteLater();
    }
    rows.clear();
    for (const SessionSnapshot& session : sessions) {
        auto* row = new SessionRow({session, now, style, session.subagentCount});
        auto* button = new RowButton(row, look, parent);
        button->setToolTip(QStringLiteral("Jump to this session"));
        button->setCursor(look.cursor);
        QObject::connect(
            button, &QAbstractButton::clicked, button, [&sessions, onSelect, id = session.id] {
                const auto found = std::find_if(sessions.begin(), sessions.end(),
                                                [&](const auto& s) { return s.id == id; });
                if (found != sessions.end() && onSelect) onSelect(*found);
            });
        button->show();
        rows.emplace_back(button, row);
    }
}

}  // namespace corvane
