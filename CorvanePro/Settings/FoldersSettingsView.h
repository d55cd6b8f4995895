#pragma once
// The Folders tab: the watched log folders, each switchable, with its agent, path and session
// count (or that it is missing); the user's own folders can be removed, and new ones added.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "CorvaneKit/Monitor/WatchedRoot.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Settings/FormWidgets.h"
#include "CorvanePro/Settings/SettingsEnvironment.h"

class QVBoxLayout;
class QToolButton;

namespace corvane {

// The folders the program watches: fixed by the start-up configuration, else the settings'.
const std::vector<WatchedRoot>& watchedRoots(const AppModel& model);

class FoldersSettingsView : public QWidget {
public:
    struct Row {
        WatchedRoot root;
        ToggleSwitch* toggle;
        QLabel* caption;
        QToolButton* remove;  // null for a built-in folder
    };

    // "Claude Code · 1,234 sessions" for an existing folder with its count, "Detected from file
    // names · not on this computer" for a missing one without an agent.
    static QString caption(const WatchedRoot& root, std::optional<std::int64_t> sessionCount);

    FoldersSettingsView(AppModel& model, SettingsEnvironment environment,
                        QWidget* parent = nullptr);

    // The caption of a row as it is now: the folder checked on disk, its sessions counted.
    QString caption(const WatchedRoot& root) const;
    void addFolder();
    const std::vector<Row>& rows() const { return rows_; }

private:
    void rebuildRows();
    void refreshCaptions();

    AppModel& model_;
    SettingsEnvironment environment_;
    FormSection* section_;
    std::vector<QWidget*> rowWidgets_;
    std::vector<Row> rows_;
};

}  // namespace corvane
