#pragma once
// The program's ordinary windows, at most one per kind: created on first show, brought forward,
// frames kept in the settings, and the activation policy they imply (regular while one is open,
// accessory once the last has closed). Closing windows never quits the application.

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <string_view>
#include <utility>

#include "CorvaneKit/Support/RawValue.h"

class QSettings;

namespace corvane {

// accessory: no window shown and no taskbar entry; regular: the program's windows are shown.
enum class ActivationPolicy { regular, accessory };

class WindowManager : public QObject {
    Q_OBJECT

public:
    enum class Kind { main, settings, onboarding, accessibility, testMode };
    // Builds the content of a window when it is created; the window takes ownership. An unset
    // factory, or one answering null, gives an empty content.
    using ContentFactory = std::function<QWidget*()>;

    // Frames are saved to and restored from `settings` under "Corvane.<kind>".
    explicit WindowManager(QSettings& settings, QObject* parent = nullptr);
    // Saves the frames of the windows still open and deletes them.
    ~WindowManager() override;

    // Presents the open window of the kind; creates it first when none is open. For an open
    // window the other arguments are ignored.
    void show(Kind kind, const QString& title, bool resizable, QSize size,
              const ContentFactory& content);
    // Closes the window of the kind when one is open.
    void close(Kind kind);
    // Brings a window forward; with activatesApp, the policy becomes regular first.
    void present(QWidget* window);
    // The open window of the kind, or null.
    QWidget* window(Kind kind) const;

    ActivationPolicy activationPolicy() const { return policy_; }
    void setActivationPolicy(ActivationPolicy policy);

    // When true, closing the last window leaves the policy as it is.
    bool keepsDockIcon = false;
    // When false, presenting only orders the window front: no activation, no policy change.
    bool activatesApp = true;

    static QString autosaveName(Kind kind);

signals:
    void activationPolicyChanged(ActivationPolicy policy);

private:
    void windowWillClose(QWidget* window);
    void revertActivationPolicyIfIdle();

    QSettings& settings_;
    std::map<Kind, QPointer<QWidget>> windows_;
    ActivationPolicy policy_ = ActivationPolicy::regular;
};

template <>
struct EnumCases<WindowManager::Kind> {
    using Kind = WindowManager::Kind;
    static constexpr std::array<std::pair<Kind, std::string_view>, 5> cases{{
        {Kind::main, "main"},
        {Kind::settings, "settings"},
        {Kind::onboarding, "onboarding"},
        {Kind::accessibility, "accessibility"},
        {Kind::testMode, "testMode"},
    }};
};

}  // namespace corvane
