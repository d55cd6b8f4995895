/*
 * Cuts a range into nearly equal chunks, runs the first on the calling thread and the others on
 * threads of their own, and joins them before any failure is reported.
 */
#include "CorvaneKit/Support/ParallelChunks.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace corvane {

namespace {

constexpr std::size_t maximumThreads = 16;

std::size_t threadCount() {
    // May be 0 when the number is unknown, hence the lower bound of 1.
    const std::size_t hardware = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(hardware, 1, maximumThreads);
}

}  // namespace

// Rounds down so no chunk falls below the minimum: 10 items with a minimum of 3 make at most 3
// chunks. Too few items, even none, still make one.
std::size_t chunkCount(std::size_t count, std::size_t minimumChunk) {
    return std::clamp<std::size_t>(count / std::max<std::size_t>(minimumChunk, 1), 1,
                                   threadCount());
}

void forEachChunk(std::size_t count, std::size_t minimumChunk,
                  const std::function<void(std::size_t begin, std::size_t end)>& work) {
    const std::size_t chunks = chunkCount(count, minimumChunk);
    // With 10 items in 3 chunks the bounds are 0, 3, 6 and 10.
    const auto bound = [&](std::size_t chunk) { return count * chunk / chunks; };
    std::vector<std::exception_ptr> failures(chunks);
    const auto run = [&](std::size_t chunk) {
        try {
            work(bound(chunk), bound(chunk + 1));
        } catch (...) {
            // An exception leaving a thread would end the process; each chunk has its own slot, so
            // no lock is needed.
            failures[chunk] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(chunks - 1);
    try {
        for (std::size_t chunk = 1; chunk < chunks; ++chunk) threads.emplace_back(run, chunk);
    } catch (...) {
        // No thread to be had: the calling thread does the rest.
        for (std::size_t chunk = threads.size() + 1; chunk < chunks; ++chunk) run(chunk);
    }
    run(0);
    for (auto& thread : threads) thread.join();
    for (const auto& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace corvane
