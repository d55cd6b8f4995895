#pragma once
// The callbacks through which the settings and onboarding views act on the application; the
// application delegate fills them. Unset callbacks must not be called.

#include <functional>

#include "CorvanePro/Services/NotificationService.h"

namespace corvane {

struct SettingsActions {
    using PermissionCompletion = std::function<void(bool granted)>;
    using StatusCompletion = std::function<void(NotificationService::AuthorizationStatus status)>;

    std::function<void(bool visible)> setMarletVisible;
    std::function<void(bool enabled)> setHotKeyEnabled;
    // The completions run on the main thread.
    std::function<void(PermissionCompletion completion)> requestNotifications;
    std::function<void(StatusCompletion completion)> notificationStatus;
    std::function<void()> showOnboarding;
    // Whether the panel's hot key is grabbed now (another program may hold it).
    std::function<bool()> isHotKeyRegistered;
};

}  // namespace corvane
