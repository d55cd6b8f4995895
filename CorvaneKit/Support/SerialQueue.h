#pragma once
// A serial work queue: one thread runs an Asio io_context, so jobs and timer handlers run one at a
// time, in the order they were queued. The monitor confines all of its state to one of these.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace asio {
class io_context;
}

namespace corvane {

class SerialQueue {
public:
    // A scheduled timer job. Cancelling it, or dropping the handle, keeps the job from running
    // again; cancelled on the queue itself, it never runs after cancel() returns.
    class Timer {
    public:
        Timer() = default;
        Timer(Timer&&) noexcept = default;
        Timer& operator=(Timer&& other) noexcept;
        Timer(const Timer&) = delete;
        Timer& operator=(const Timer&) = delete;
        ~Timer() { cancel(); }

        void cancel();

    private:
        friend class SerialQueue;
        explicit Timer(std::shared_ptr<std::atomic<bool>> cancelled)
            : cancelled_(std::move(cancelled)) {}
        std::shared_ptr<std::atomic<bool>> cancelled_;
    };

    // `label` names the thread (the first 15 bytes, as the kernel keeps them).
    explicit SerialQueue(const std::string& label);
    // Stops and joins; must not run on the queue itself.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Queues `work` (which must not throw); dropped once the queue is stopped.
    void async(std::function<void()> work);

    // Runs `work` on the queue and waits for it; its result or exception comes back here.
    // Throws std::logic_error on the queue itself, where it would wait for itself, and after
    // stop().
    template <class F>
    std::invoke_result_t<F&> sync(F&& work);

    // Whether the caller runs on this queue's thread.
    bool isCurrent() const;

    // Runs `work` once, `delay` from now.
    [[nodiscard]] Timer after(std::chrono::duration<double> delay, std::function<void()> work);
    // Runs `work` every `interval`, the first time one interval from now. A late run does not
    // cause a burst of catch-up runs.
    [[nodiscard]] Timer every(std::chrono::duration<double> interval, std::function<void()> work);

    // Work queued before stop() still runs; work queued after it and timers that have not run yet
    // never do. Harmless when repeated.
    void stop();
    // Stops, then waits until the thread has finished. Throws std::logic_error on the queue.
    void join();

    // For Asio objects (descriptors) whose handlers must run on this queue.
    asio::io_context& context();

private:
    void runAndWait(std::function<void()> work);
    Timer schedule(std::chrono::duration<double> delay, std::chrono::duration<double> interval,
                   bool repeats, std::function<void()> work);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

template <class F>
std::invoke_result_t<F&> SerialQueue::sync(F&& work) {
    using Result = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<Result>) {
        runAndWait([&work] { work(); });
    } else {
        std::optional<Result> result;
        runAndWait([&work, &result] { result.emplace(work()); });
        return std::move(*result);
    }
}

}  // namespace corvane
