#pragma once
// What the self-test reads of the application model it drives, and the monitor stop at its end;
// the application model stands behind it in the program, a simulation in the runner's tests.

#include <optional>
#include <string>

#include "CorvaneKit/Model/SessionSnapshot.h"

namespace corvane {

class TestModeModel {
public:
    virtual ~TestModeModel() = default;

    // The monitor has finished its first indexing.
    virtual bool indexingComplete() const = 0;
    // The published session with that record key, if any.
    virtual std::optional<SessionSnapshot> session(const std::string& id) const = 0;
    // The model has started its monitor.
    virtual bool started() const = 0;
    // Stops the monitor synchronously: timer cancelled, events stopped, index saved.
    virtual void stopMonitor() = 0;
};

}  // namespace corvane
