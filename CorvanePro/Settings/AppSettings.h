#pragma once
// The user's settings over one QSettings store: read once at creation, written through on every
// assignment, with change signals only for real changes. Also keeps the watched log folders and
// which application hosts each session's terminal. Main thread only.

#include <QLatin1StringView>
#include <QObject>
#include <QSettings>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CorvaneKit/Monitor/WatchedRoot.h"
#include "CorvaneKit/Notifications/NotificationRules.h"
#include "CorvaneKit/Support/Date.h"

namespace corvane {

class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showMarlet READ showMarlet WRITE setShowMarlet NOTIFY showMarletChanged)
    Q_PROPERTY(bool expandMarletOnHover READ expandMarletOnHover WRITE setExpandMarletOnHover NOTIFY
                   expandMarletOnHoverChanged)
    Q_PROPERTY(
        bool hotKeyEnabled READ hotKeyEnabled WRITE setHotKeyEnabled NOTIFY hotKeyEnabledChanged)
    Q_PROPERTY(bool notifyOnFinish READ notifyOnFinish WRITE setNotifyOnFinish NOTIFY
                   notifyOnFinishChanged)
    Q_PROPERTY(bool notifyOnWaiting READ notifyOnWaiting WRITE setNotifyOnWaiting NOTIFY
                   notifyOnWaitingChanged)
    Q_PROPERTY(qint64 waitingThresholdMinutes READ waitingThresholdMinutes WRITE
                   setWaitingThresholdMinutes NOTIFY waitingThresholdMinutesChanged)
    Q_PROPERTY(std::optional<corvane::Date> mutedUntil READ mutedUntil WRITE setMutedUntil NOTIFY
                   mutedUntilChanged)
    Q_PROPERTY(Roots roots READ roots WRITE setRoots NOTIFY rootsChanged)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding WRITE
                   setHasCompletedOnboarding NOTIFY hasCompletedOnboardingChanged)
    Q_PROPERTY(qint64 recentSessionMinutes READ recentSessionMinutes WRITE setRecentSessionMinutes
                   NOTIFY recentSessionMinutesChanged)
    Q_PROPERTY(bool writeSummaries READ writeSummaries WRITE setWriteSummaries NOTIFY
                   writeSummariesChanged)
    Q_PROPERTY(QString summaryFolderPath READ summaryFolderPath WRITE setSummaryFolderPath NOTIFY
                   summaryFolderPathChanged)
    Q_PROPERTY(bool accessibilityGuideShown READ accessibilityGuideShown WRITE
                   setAccessibilityGuideShown NOTIFY accessibilityGuideShownChanged)
    Q_PROPERTY(HostApps rememberedHostApps READ rememberedHostApps WRITE setRememberedHostApps
                   NOTIFY rememberedHostAppsChanged)

public:
    using Roots = std::vector<WatchedRoot>;
    // Session record key -> identifier (desktop entry id or WM_CLASS) of the application hosting
    // its terminal.
    using HostApps = std::map<std::string, std::string>;

    // A private settings file that cannot be created or written.
    class SuiteError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    static constexpr QLatin1StringView organizationName{"Corvane"};
    static constexpr QLatin1StringView applicationName{"Corvane Pro"};
    static constexpr QLatin1StringView bundleIdentifier{"app.corvane.pro"};
    static constexpr QLatin1StringView testModeSuite{"app.corvane.pro.testmode"};
    static constexpr QLatin1StringView screenshotsSuite{"app.corvane.pro.screenshots"};
    // The home folder of the demo scenes' built-in roots.
    static constexpr QLatin1StringView demoHome{"/home/demo"};
    static constexpr std::size_t maxRememberedHostApps = 400;

    // Reads every key of `defaults` once; never fails. `home` is where the built-in roots lie.
    AppSettings(std::unique_ptr<QSettings> defaults, const QString& home,
                QObject* parent = nullptr);

    // The user's own settings file: <config>/Corvane/Corvane Pro.ini, with the user's home.
    static std::unique_ptr<AppSettings> standard();
    // A private settings file named after `suite` in `folder`, emptied first. Throws SuiteError
    // when the file cannot be used: a private run never falls back to the user's settings.
    static std::unique_ptr<AppSettings> openEmptiedSuite(const QString& suite, const QString& home,
                                                         const QString& folder = settingsFolder());
    // The self-test's suite: onboarding completed, panel shown, summaries on, hot key off.
    static std::unique_ptr<AppSettings> forTestMode(const QString& folder = settingsFolder());
    // The demo scenes' suite, with the built-in roots under demoHome.
    static std::unique_ptr<AppSettings> forScreenshots(const QString& folder = settingsFolder());
    // <XDG config folder>/Corvane.
    static QString settingsFolder();

    // The store itself, for other settings kept beside these (window frames).
    QSettings& defaults() { return *defaults_; }

    bool showMarlet() const { return showMarlet_; }
    bool expandMarletOnHover() const { return expandMarletOnHover_; }
    bool hotKeyEnabled() const { return hotKeyEnabled_; }
    bool notifyOnFinish() const { return notifyOnFinish_; }
    bool notifyOnWaiting() const { return notifyOnWaiting_; }
    std::int64_t waitingThresholdMinutes() const { return waitingThresholdMinutes_; }
    std::optional<Date> mutedUntil() const { return mutedUntil_; }
    const Roots& roots() const { return roots_; }
    bool hasCompletedOnboarding() const { return hasCompletedOnboarding_; }
    std::int64_t recentSessionMinutes() const { return recentSessionMinutes_; }
    bool writeSummaries() const { return writeSummaries_; }
    const QString& summaryFolderPath() const { return summaryFolderPath_; }
    bool accessibilityGuideShown() const { return accessibilityGuideShown_; }
    const HostApps& rememberedHostApps() const { return rememberedHostApps_; }

    // Each setter writes its key, equal value or not, and signals only a change. The minute
    // counts are stored as given; only the reading at creation applies their floors.
    void setShowMarlet(bool value);
    void setExpandMarletOnHover(bool value);
    void setHotKeyEnabled(bool value);
    void setNotifyOnFinish(bool value);
    void setNotifyOnWaiting(bool value);
    void setWaitingThresholdMinutes(std::int64_t value);
    // Absent removes the key.
    void setMutedUntil(std::optional<Date> value);
    void setRoots(Roots value);
    void setHasCompletedOnboarding(bool value);
    void setRecentSessionMinutes(std::int64_t value);
    void setWriteSummaries(bool value);
    void setSummaryFolderPath(const QString& value);
    void setAccessibilityGuideShown(bool value);
    void setRememberedHostApps(HostApps value);

    // The rules the notification engine reads; the threshold in seconds saturates.
    NotificationRules notificationRules() const;

    // Remembers the host of one session. Nothing is written when the pair is already known.
    // Beyond maxRememberedHostApps entries the ones set longest ago go, never this one.
    void rememberHostApp(const std::string& bundleID, const std::string& sessionKey);

    // Writes `roots` as JSON under "watchedRoots"; an unencodable list leaves the stored one.
    void saveRoots();

    // The built-in roots under `home`, each taking the switch of its stored twin, followed by
    // the stored folders the user added. Stored entries that do not decode are skipped alone.
    static Roots loadRoots(const QSettings& defaults, const QString& home);

signals:
    void showMarletChanged();
    void expandMarletOnHoverChanged();
    void hotKeyEnabledChanged();
    void notifyOnFinishChanged();
    void notifyOnWaitingChanged();
    void waitingThresholdMinutesChanged();
    void mutedUntilChanged();
    void rootsChanged();
    void hasCompletedOnboardingChanged();
    void recentSessionMinutesChanged();
    void writeSummariesChanged();
    void summaryFolderPathChanged();
    void accessibilityGuideShownChanged();
    void rememberedHostAppsChanged();

private:
    void setBool(bool& field, bool value, const char* key, void (AppSettings::*changed)());
    void setMinutes(std::int64_t& field, std::int64_t value, const char* key,
                    void (AppSettings::*changed)());
    void writeHostApps();

    std::unique_ptr<QSettings> defaults_;
    bool showMarlet_;
    bool expandMarletOnHover_;
    bool hotKeyEnabled_;
    bool notifyOnFinish_;
    bool notifyOnWaiting_;
    std::int64_t waitingThresholdMinutes_;
    std::optional<Date> mutedUntil_;
    Roots roots_;
    bool hasCompletedOnboarding_;
    std::int64_t recentSessionMinutes_;
    bool writeSummaries_;
    QString summaryFolderPath_;
    bool accessibilityGuideShown_;
    HostApps rememberedHostApps_;
    // The keys of rememberedHostApps_, set longest ago first.
    std::vector<std::string> hostAppsOrder_;
};

}  // namespace corvane
