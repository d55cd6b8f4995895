#pragma once
// A sink that keeps every intent instead of showing it (self-test and demo scenes). Safe to use
// from any thread.

#include <mutex>
#include <vector>

#include "CorvaneKit/Notifications/NotificationSink.h"

namespace corvane {

class RecordingNotificationSink final : public NotificationSink {
public:
    void deliver(const NotificationIntent& intent) override;
    // A copy of every intent delivered so far, in delivery order.
    std::vector<NotificationIntent> delivered() const;

private:
    mutable std::mutex lock_;
    std::vector<NotificationIntent> storage_;
};

}  // namespace corvane
