#pragma once
// A process list that always reads empty: no agent runs, as in benchmarks over corpora of logs.

#include <optional>
#include <vector>

#include "CorvaneKit/Monitor/ProcessProvider.h"

namespace corvane {

class NoProcesses final : public ProcessProvider {
public:
    std::optional<std::vector<AgentProcess>> scan() const override {
        return std::vector<AgentProcess>{};
    }
};

}  // namespace corvane
