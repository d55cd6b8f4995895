#pragma once
// Where the application hands every notification intent of a monitor update; implemented by the
// desktop notification service and by RecordingNotificationSink. Held by std::shared_ptr.

#include "CorvaneKit/Notifications/NotificationIntent.h"

namespace corvane {

class NotificationSink {
public:
    virtual ~NotificationSink() = default;
    virtual void deliver(const NotificationIntent& intent) = 0;
};

}  // namespace corvane
