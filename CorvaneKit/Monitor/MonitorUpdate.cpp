/*
 * Works out the indexing fraction, words the problem line for a failed index save, and hashes a
 * progress over the same three fields that its equality compares.
 */
#include "CorvaneKit/Monitor/MonitorUpdate.h"

#include <cerrno>
#include <cstring>

#include "CorvaneKit/Support/Hashing.h"

namespace corvane {

double IndexingProgress::fraction() const {
    // The casts come before the division, so 1 of 4 files gives 0.25 where whole numbers would
    // give 0.
    if (filesTotal != 0) return static_cast<double>(filesDone) / static_cast<double>(filesTotal);
    return isComplete ? 1.0 : 0.0;
}

std::string MonitorUpdate::indexSaveProblem(const std::string& indexPath, int error) {
    if (error == EISDIR)
        return "Could not save the index: " + indexPath +
               " is a folder. Sessions are read again at every start until it is removed.";
    return "Could not save the index " + indexPath + ": " + std::strerror(error) +
           ". It is saved again at the next change.";
}

}  // namespace corvane

std::size_t std::hash<corvane::IndexingProgress>::operator()(
    const corvane::IndexingProgress& progress) const noexcept {
    return corvane::hashValues(progress.filesDone, progress.filesTotal, progress.isComplete);
}
