#pragma once
// Writing a whole buffer to a descriptor, with a seam through which tests make a write fail part
// way, as a full disk or a failing device would.

#include <cstdint>
#include <string_view>

namespace corvane::FileWrite {

// Writes every byte; 0, or the errno of the write that failed.
int writeFully(int fd, std::string_view bytes);

// For tests: the next write that would reach byte `at` of its file writes the bytes before it,
// then fails with `error` (ENOSPC, EIO). Fires once.
void failNextWriteAt(std::uint64_t at, int error);

}  // namespace corvane::FileWrite
