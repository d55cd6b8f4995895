/*
 * Checks that a range split into chunks is covered exactly once, and that a chunk's exception
 * reaches the caller after the other chunks have finished.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "CorvaneKit/Support/ParallelChunks.h"

using namespace corvane;

TEST(ParallelChunks, CoversEveryIndexOnceInChunksOfAtLeastTheMinimum) {
    for (const std::size_t count : {0u, 1u, 63u, 64u, 1'000u, 100'003u}) {
        std::vector<std::atomic<int>> seen(count);
        std::atomic<std::size_t> shortest = count;
        forEachChunk(count, 64, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) ++seen[i];
            if (end - begin < shortest) shortest = end - begin;
        });
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i], 1) << count << " " << i;
        // Fewer than 64 items cannot fill a chunk of the minimum size, so the lower limit applies
        // from 64 up.
        if (count >= 64) {
            EXPECT_GE(shortest, 64u) << count;
        }
    }
}

TEST(ParallelChunks, RethrowsAFailureOnceEveryChunkIsDone) {
    std::atomic<std::size_t> done = 0;
    EXPECT_THROW(forEachChunk(10'000, 64,
                              [&](std::size_t begin, std::size_t end) {
                                  if (begin == 0) throw std::runtime_error("first chunk");
                                  done += end - begin;
                              }),
                 std::runtime_error);
    // The throwing chunk adds nothing, so the total lacks its share: with four chunks, 10000 -
    // 2500 = 7500. A rethrow before the others finished could leave it lower.
    EXPECT_EQ(done, 10'000 - 10'000 / chunkCount(10'000, 64));
}
