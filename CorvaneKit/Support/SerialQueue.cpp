/*
 * Runs posted work one piece at a time on a single thread that drives an asio context. Timers use
 * the same context: each job is held by its own pending wait, and a repeating one arms the next
 * after its work returns. stop places a marker behind the work already posted, which ends the
 * loop, and join waits for the thread.
 */
#include "CorvaneKit/Support/SerialQueue.h"

#include <pthread.h>

#include <algorithm>
#include <asio.hpp>
#include <cmath>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace corvane {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Non-finite or negative spans become 0; absurdly long ones a year, far beyond any use here.
SteadyClock::duration toSteady(std::chrono::duration<double> span) {
    constexpr double maxSeconds = 365.0 * 24 * 3600;
    // Clamping keeps the conversion to integer ticks from overflowing. Positive infinity becomes
    // the year, while NaN and negative infinity become 0.
    const double seconds = std::isfinite(span.count()) ? std::clamp(span.count(), 0.0, maxSeconds)
                                                       : (span.count() > 0 ? maxSeconds : 0.0);
    return std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double>(seconds));
}

}  // namespace

struct SerialQueue::Impl {
    asio::io_context context;
    // Without this guard run() would return as soon as the context had no work, ending the thread
    // before the first post.
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning{context.get_executor()};
    std::mutex mutex;  // orders posting against stop(), so nothing slips in behind the stop marker
    std::atomic<bool> stopped{false};  // written under `mutex`; timer handlers read it freely
    std::thread thread;
    std::thread::id runner;  // kept apart from `thread`, whose id join() clears

    // Posts unless stopped; returns whether it did.
    bool post(std::function<void()> work) {
        std::lock_guard lock(mutex);
        if (stopped) return false;
        asio::post(context, std::move(work));
        return true;
    }
};

namespace {

struct TimerJob {
    TimerJob(asio::io_context& context, std::function<void()> work,
             std::shared_ptr<std::atomic<bool>> cancelled, const std::atomic<bool>& queueStopped)
        : timer(context),
          work(std::move(work)),
          cancelled(std::move(cancelled)),
          queueStopped(queueStopped) {}

    bool live() const { return !cancelled->load() && !queueStopped.load(); }

    asio::steady_timer timer;
    std::function<void()> work;
    std::shared_ptr<std::atomic<bool>> cancelled;
    const std::atomic<bool>& queueStopped;
    SteadyClock::duration interval{};
    bool repeats = false;
};

void arm(const std::shared_ptr<TimerJob>& job) {
    job->timer.async_wait([job](const std::error_code& error) {
        if (error || !job->live()) return;
        job->work();
        // The work itself may have cancelled the timer or stopped the queue.
        if (!job->repeats || !job->live()) return;
        const auto next = job->timer.expiry() + job->interval;
        const auto now = SteadyClock::now();
        // Counting from the due time avoids drift, and a late run skips missed turns: with a 1 s
        // interval, due at 10 and done at 10.3, the next is at 11; done at 12.5, it is at 13.5.
        job->timer.expires_at(next > now ? next : now + job->interval);
        arm(job);
    });
}

}  // namespace

SerialQueue::Timer& SerialQueue::Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        cancel();
        cancelled_ = std::move(other.cancelled_);
    }
    return *this;
}

// Only sets the flag that the wait handler checks. The wait stays pending until its deadline, when
// the job is dropped; work already running goes on.
void SerialQueue::Timer::cancel() {
    if (cancelled_) cancelled_->store(true);
}

SerialQueue::SerialQueue(const std::string& label) : impl_(std::make_unique<Impl>()) {
    // Linux refuses thread names longer than 15 characters plus NUL. The bare pointer holds
    // because the destructor joins before Impl goes.
    impl_->thread = std::thread([impl = impl_.get(), name = label.substr(0, 15)] {
        pthread_setname_np(pthread_self(), name.c_str());
        impl->context.run();
    });
    // Nothing runs on the queue before the constructor returns, so this is set before any read.
    impl_->runner = impl_->thread.get_id();
}

SerialQueue::~SerialQueue() { join(); }

// After stop the work is dropped silently. It must not throw, as an exception would leave run()
// and end the program.
void SerialQueue::async(std::function<void()> work) { impl_->post(std::move(work)); }

void SerialQueue::runAndWait(std::function<void()> work) {
    if (isCurrent()) throw std::logic_error("SerialQueue::sync called on its own queue");
    std::promise<void> done;
    auto finished = done.get_future();
    // Capturing locals by reference works because this call waits for the result; get() then
    // rethrows what the work threw.
    const bool posted = impl_->post([&work, &done] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    if (!posted) throw std::logic_error("SerialQueue::sync called after stop");
    finished.get();
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == impl_->runner; }

SerialQueue::Timer SerialQueue::after(std::chrono::duration<double> delay,
                                      std::function<void()> work) {
    return schedule(delay, {}, false, std::move(work));
}

SerialQueue::Timer SerialQueue::every(std::chrono::duration<double> interval,
                                      std::function<void()> work) {
    return schedule(interval, interval, true, std::move(work));
}

SerialQueue::Timer SerialQueue::schedule(std::chrono::duration<double> delay,
                                         std::chrono::duration<double> interval, bool repeats,
                                         std::function<void()> work) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto job =
        std::make_shared<TimerJob>(impl_->context, std::move(work), cancelled, impl_->stopped);
    job->interval = toSteady(interval);
    job->repeats = repeats;
    // The deadline counts from this call, not from when the queue gets to arm it.
    const auto deadline = SteadyClock::now() + toSteady(delay);
    // The timer is armed on the queue's thread alone, since asio timers are not made for
    // concurrent use. After a stop the post is refused and the timer never fires.
    if (isCurrent()) {
        job->timer.expires_at(deadline);
        arm(job);
    } else {
        impl_->post([job, deadline] {
            job->timer.expires_at(deadline);
            arm(job);
        });
    }
    return Timer(std::move(cancelled));
}

void SerialQueue::stop() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopped) return;
    impl_->stopped.store(true);
    // Posted directly, since Impl::post would lock the same mutex again and refuse.
    asio::post(impl_->context, [impl = impl_.get()] { impl->context.stop(); });
}

void SerialQueue::join() {
    if (isCurrent()) throw std::logic_error("SerialQueue::join called on its own queue");
    stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

asio::io_context& SerialQueue::context() { return impl_->context; }

}  // namespace corvane
