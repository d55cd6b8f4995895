#pragma once
// Where the monitor gets the running agent processes from: the process table in the program,
// a fixed list in tests and in the self-test.

#include <optional>
#include <vector>

#include "CorvaneKit/Monitor/AgentProcess.h"

namespace corvane {

class ProcessProvider {
public:
    virtual ~ProcessProvider() = default;
    // The agent processes running now, or nothing when the process list cannot be read.
    virtual std::optional<std::vector<AgentProcess>> scan() const = 0;
};

}  // namespace corvane
