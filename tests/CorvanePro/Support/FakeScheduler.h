#pragma once
// A scheduler whose time moves only when a test says so; due work runs in time order (equal
// times in the order scheduled), including work scheduled by work that runs.

#include <cstddef>
#include <functional>
#include <vector>

#include "CorvanePro/Support/Scheduler.h"

namespace corvane::testing {

class FakeScheduler final : public Scheduler {
public:
    ScheduledWork schedule(double delaySeconds, std::function<void()> work) override {
        ScheduledWork handle(std::move(work));
        entries_.push_back({now_ + (delaySeconds > 0 ? delaySeconds : 0), next_++, handle});
        return handle;
    }

    // Moves time forward, running everything that falls due on the way.
    void advance(double seconds) {
        const double end = now_ + seconds;
        while (true) {
            auto due = entries_.end();
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->at <= end + 1e-9 && (due == entries_.end() || it->at < due->at ||
                                             (it->at == due->at && it->order < due->order)))
                    due = it;
            }
            if (due == entries_.end()) break;
            Entry entry = *due;
            entries_.erase(due);
            if (entry.at > now_) now_ = entry.at;
            entry.work.fire();
        }
        now_ = end;
    }

    double now() const { return now_; }
    // Work neither run nor cancelled.
    std::size_t pendingCount() const {
        std::size_t count = 0;
        for (const Entry& entry : entries_) count += entry.work.isPending() ? 1 : 0;
        return count;
    }

private:
    struct Entry {
        double at;
        std::size_t order;
        ScheduledWork work;
    };
    std::vector<Entry> entries_;
    double now_ = 0;
    std::size_t next_ = 0;
};

}  // namespace corvane::testing
