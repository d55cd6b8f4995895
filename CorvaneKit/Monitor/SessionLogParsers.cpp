#include "CorvaneKit/Monitor/SessionLogParsers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace corvane {

SessionLogParsers::SessionLogParsers(const PricingTable& pricing,
                                     std::shared_ptr<const Clock> clock)
    : clock_(std::move(clock)), claude_(pricing, clock_.get()), codex_(pricing, clock_.get()) {}

void SessionLogParsers::setPricing(const PricingTable& pricing) {
    claude_.pricing = pricing;
    codex_.pricing = pricing;
}

bool SessionLogParsers::consume(LogSource::Kind kind, simdjson::padded_string_view line,
                                SessionRecord& record) {
    if (kind == LogSource::Kind::codexRollout) return codex_.consume(line, record);
    return claude_.consume(line, record, kind == LogSource::Kind::claudeSubagent);
}

void SessionLogParsers::parseChat(simdjson::padded_string_view bytes, SessionRecord& record,
                                  const ProjectHashResolver& resolveProjectHash) const {
    // A chat parser keeps the document's buffers until it goes, so each chat gets its own.
    GeminiLogParser(claude_.pricing, clock_.get()).parseChat(bytes, record, resolveProjectHash);
}

std::optional<simdjson::padded_string> SessionLogParsers::readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < 0) {
        ::close(fd);
        return std::nullopt;
    }
    // Read what is there now; a chat rewritten meanwhile is read again on its next change.
    simdjson::padded_string bytes(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (filled == bytes.size()) return bytes;
    return simdjson::padded_string(bytes.data(), filled);
}

}  // namespace corvane
