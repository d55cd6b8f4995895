#pragma once
// How many heaps glibc's allocator keeps for the process's threads.

namespace corvane {

// Lets threads share a few heaps. Left alone, every thread of the first indexing and of the
// index load gets a heap of its own, and the records they build keep the memory freed around
// them from being reused or returned long after those threads are gone. Call it first in main,
// before any thread starts.
void limitMallocArenas();

}  // namespace corvane
