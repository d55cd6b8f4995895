/*
 * Appends each intent to a list and returns copies of that list, both under one mutex.
 */
#include "CorvaneKit/Notifications/RecordingNotificationSink.h"

namespace corvane {

void RecordingNotificationSink::deliver(const NotificationIntent& intent) {
    std::lock_guard guard(lock_);
    storage_.push_back(intent);
}

std::vector<NotificationIntent> RecordingNotificationSink::delivered() const {
    std::lock_guard guard(lock_);
    return storage_;
}

}  // namespace corvane
