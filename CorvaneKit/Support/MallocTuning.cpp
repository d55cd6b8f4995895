#include "CorvaneKit/Support/MallocTuning.h"

#include <malloc.h>

namespace corvane {

namespace {

// Measured on 2,000 long sessions: fewer heaps than one per core keep less memory resident, but
// with four the parsing threads of the first indexing spent 40 % more CPU waiting for each other;
// eight keep the speed of one heap per thread.
constexpr int arenas = 8;

}  // namespace

void limitMallocArenas() { ::mallopt(M_ARENA_MAX, arenas); }

void returnFreedMemory() { ::malloc_trim(0); }

}  // namespace corvane
