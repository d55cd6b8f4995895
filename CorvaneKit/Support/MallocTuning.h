#pragma once
// How the process's memory is kept by glibc's allocator.

namespace corvane {

// Lets threads share a few heaps. Left alone, every thread of the first indexing and of the
// index load gets a heap of its own, and the records they build keep the memory freed around
// them from being reused or returned long after those threads are gone. Call it first in main,
// before any thread starts.
void limitMallocArenas();

// Hands the free pages of every heap back to the system. For after large one-off work (the
// first indexing, the first list the interface receives): glibc would keep them for good.
void returnFreedMemory();

}  // namespace corvane
