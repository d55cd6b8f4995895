/*
 * Maps each session status to its texts, its place in a sorted list and its active or finished
 * side. The switches have no default, so a compiler can warn when a new status is left out; the
 * return after each one is reached only by a value outside the enum.
 */
#include "CorvaneKit/Model/SessionStatus.h"

namespace corvane {

std::string_view label(SessionStatus status) {
    switch (status) {
        case SessionStatus::working:
            return "Working";
        case SessionStatus::waiting:
            return "Waiting for input";
        case SessionStatus::done:
            return "Done";
        case SessionStatus::errored:
            return "Errored";
    }
    return {};
}

std::string_view shortLabel(SessionStatus status) {
    switch (status) {
        case SessionStatus::working:
            return "Working";
        case SessionStatus::waiting:
            return "Waiting";
        case SessionStatus::done:
            return "Done";
        case SessionStatus::errored:
            return "Error";
    }
    return {};
}

int sortRank(SessionStatus status) {
    switch (status) {
        case SessionStatus::waiting:
            return 0;
        case SessionStatus::working:
            return 1;
        case SessionStatus::errored:
            return 2;
        case SessionStatus::done:
            return 3;
    }
    return 0;
}

bool isActive(SessionStatus status) {
    return status == SessionStatus::working || status == SessionStatus::waiting;
}

// Defined as the negation, so a status is on exactly one side; a status added later counts as
// finished until isActive names it.
bool isFinished(SessionStatus status) { return !isActive(status); }

}  // namespace corvane
