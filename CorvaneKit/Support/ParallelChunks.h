#pragma once
// Splits the work on [0, count) into contiguous chunks run on short-lived threads, for the bulk
// conversions of the index: each thread allocates and frees its own part of the data.

#include <cstddef>
#include <functional>

namespace corvane {

// Calls `work(begin, end)` for chunks that cover [0, count) in order, each at least
// `minimumChunk` long, one of them on the calling thread; returns when all are done. The first
// exception a chunk throws is rethrown here once every chunk has finished.
void forEachChunk(std::size_t count, std::size_t minimumChunk,
                  const std::function<void(std::size_t begin, std::size_t end)>& work);

// How many chunks `forEachChunk` makes of `count` items, so callers can size per-chunk results.
std::size_t chunkCount(std::size_t count, std::size_t minimumChunk);

}  // namespace corvane
