/*
 * Stores the waits under fixed keys, reads them back and hashes them; a new wait has to be added
 * to encode and decode alike, or it is lost on a round trip.
 */
#include "CorvaneKit/Status/StatusPolicy.h"

#include "CorvaneKit/Support/Hashing.h"

namespace corvane {

PropertyValue StatusPolicy::encode() const {
    return PropertyValue::Dictionary{
        {"approvalWait", approvalWait},
        {"staleModelWait", staleModelWait},
        {"idleTimeout", idleTimeout},
        {"exitGrace", exitGrace},
        {"promptOnlyWorkingWindow", promptOnlyWorkingWindow},
    };
}

// Members are read in the order written, so the first missing key in that order is the one
// reported.
StatusPolicy StatusPolicy::decode(const PropertyValue& value) {
    KeyedDecoder d(value);
    return StatusPolicy{
        .approvalWait = d.required<double>("approvalWait"),
        .staleModelWait = d.required<double>("staleModelWait"),
        .idleTimeout = d.required<double>("idleTimeout"),
        .exitGrace = d.required<double>("exitGrace"),
        .promptOnlyWorkingWindow = d.required<double>("promptOnlyWorkingWindow"),
    };
}

}  // namespace corvane

// Covers the fields that == compares, so equal policies hash alike.
std::size_t std::hash<corvane::StatusPolicy>::operator()(
    const corvane::StatusPolicy& p) const noexcept {
    return corvane::hashValues(p.approvalWait, p.staleModelWait, p.idleTimeout, p.exitGrace,
                               p.promptOnlyWorkingWindow);
}
