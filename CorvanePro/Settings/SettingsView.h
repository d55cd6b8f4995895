#pragma once
// The settings window's content: a bar of the six tabs over the selected tab's page. Pages are
// built the first time their tab is chosen and then kept while the window lives.

#include <QWidget>
#include <array>

#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Settings/SettingsActions.h"
#include "CorvanePro/Settings/SettingsEnvironment.h"
#include "CorvanePro/Settings/SettingsTab.h"

class QAbstractButton;
class QStackedWidget;

namespace corvane {

class SettingsView : public QWidget {
public:
    static constexpr int width = 720;
    static constexpr int height = 520;

    SettingsView(AppModel& model, SettingsActions actions, SettingsEnvironment environment = {},
                 QWidget* parent = nullptr);

    SettingsTab tab() const { return tab_; }
    void setTab(SettingsTab tab);
    QAbstractButton* tabButton(SettingsTab tab) const;
    // The tab's page, built when needed.
    QWidget* page(SettingsTab tab);
    QWidget* currentPage() const;

private:
    QWidget* makePage(SettingsTab tab);

    AppModel& model_;
    SettingsActions actions_;
    SettingsEnvironment environment_;
    SettingsTab tab_ = SettingsTab::general;
    QStackedWidget* pages_;
    std::array<QAbstractButton*, 6> buttons_{};
    std::array<QWidget*, 6> built_{};
};

}  // namespace corvane
