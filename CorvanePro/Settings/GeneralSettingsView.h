#pragma once
// The General tab: the panel, its hover and hot key, how long finished sessions stay in it, the
// login item, the welcome window again, and the Markdown summaries with their folder.

#include <QString>
#include <QWidget>
#include <array>
#include <optional>
#include <utility>

#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Settings/FormWidgets.h"
#include "CorvanePro/Settings/SettingsActions.h"
#include "CorvanePro/Settings/SettingsEnvironment.h"

class QComboBox;
class QPushButton;

namespace corvane {

class GeneralSettingsView : public QWidget {
public:
    struct RecentOption {
        const char* text;
        std::int64_t minutes;
    };
    static constexpr std::array<RecentOption, 4> recentOptions{
        {{"10 minutes", 10}, {"30 minutes", 30}, {"1 hour", 60}, {"4 hours", 240}}};
    // Index into recentOptions; none for a value that is not one of them.
    static std::optional<int> recentOptionIndex(std::int64_t minutes);
    static QString hotKeyBusyText();

    GeneralSettingsView(AppModel& model, SettingsActions actions, SettingsEnvironment environment,
                        QWidget* parent = nullptr);

    // Reads the settings, the login item and the hot key again.
    void refresh();
    void setLaunchAtLogin(bool enabled);
    void chooseSummaryFolder();
    void showSummaryFolder();

    bool launchAtLogin() const { return launchAtLogin_; }
    const std::optional<QString>& loginProblem() const { return loginProblem_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshLoginStatus();

    AppModel& model_;
    SettingsActions actions_;
    SettingsEnvironment environment_;
    bool launchAtLogin_ = false;
    std::optional<QString> loginProblem_;

    ToggleSwitch* showMarlet_;
    ToggleSwitch* expandOnHover_;
    ToggleSwitch* hotKey_;
    QLabel* hotKeyBusy_;
    QComboBox* recent_;
    ToggleSwitch* login_;
    QLabel* loginProblemLabel_;
    ToggleSwitch* writeSummaries_;
    ElidedLabel* folder_;
};

}  // namespace corvane
