#include "CorvaneKit/Monitor/MonitorUpdate.h"

#include "CorvaneKit/Support/Hashing.h"

namespace corvane {

double IndexingProgress::fraction() const {
    if (filesTotal != 0) return static_cast<double>(filesDone) / static_cast<double>(filesTotal);
    return isComplete ? 1.0 : 0.0;
}

}  // namespace corvane

std::size_t std::hash<corvane::IndexingProgress>::operator()(
    const corvane::IndexingProgress& progress) const noexcept {
    return corvane::hashValues(progress.filesDone, progress.filesTotal, progress.isComplete);
}
