// The incremental reader over a file whose bytes and size change between reads. The input is a
// program of operations on the file; after each read the cursor must sit at a line start of the
// file as it is, and while the file only grew since the reader last started over, the lines it
// handed on must be exactly the file's complete, non-empty lines.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CorvaneKit/Logs/IncrementalFileReader.h"
#include "tests/fuzz/FuzzChecks.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

const std::string& logPath() {
    static const std::string path = (fuzz::makeWorkFolder("reader") / "log.jsonl").string();
    return path;
}

std::vector<std::string> completeLines(const std::string& content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t feed; (feed = content.find('\n', start)) != std::string::npos;
         start = feed + 1)
        if (feed > start) lines.push_back(content.substr(start, feed - start));
    return lines;
}

void writeAll(int fd, std::string_view bytes, off_t at) {
    FUZZ_CHECK(::pwrite(fd, bytes.data(), bytes.size(), at) == static_cast<ssize_t>(bytes.size()));
}

// Reads operations from the input; each takes an operation byte and its operands.
class Program {
public:
    Program(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string_view take(std::size_t count) {
        count = std::min(count, size_ - at_);
        const auto bytes = fuzz::bytes(data_ + at_, count);
        at_ += count;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = logPath();
    ::unlink(path.c_str());
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    FUZZ_CHECK(fd >= 0);

    Program program(data, size);
    const std::int64_t chunkSize = 1 + program.byte() % 64;
    std::string content;  // what the file holds
    std::optional<FileCursor> cursor;
    std::vector<std::string> handed;  // lines read since the reader last started over
    bool onlyGrew = true;

    while (!program.done()) {
        switch (program.byte() % 5) {
            case 0: {  // append
                const auto bytes = program.take(program.byte());
                writeAll(fd, bytes, static_cast<off_t>(content.size()));
                content.append(bytes);
                break;
            }
            case 1: {  // truncate
                const std::size_t length = content.empty() ? 0 : program.byte() % content.size();
                FUZZ_CHECK(::ftruncate(fd, static_cast<off_t>(length)) == 0);
                content.resize(length);
                onlyGrew = false;
                break;
            }
            case 2: {  // change one byte in place
                if (content.empty()) break;
                const std::size_t at = program.byte() * 7 % content.size();
                content[at] = static_cast<char>(program.byte());
                writeAll(fd, std::string_view(&content[at], 1), static_cast<off_t>(at));
                onlyGrew = false;
                break;
            }
            case 3: {  // delete and create again, possibly on the same inode
                ::close(fd);
                ::unlink(path.c_str());
                fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
                FUZZ_CHECK(fd >= 0);
                content.clear();
                onlyGrew = false;
                break;
            }
            default: {  // read
                bool restarted = false;
                std::vector<std::string> lines;
                const auto outcome = IncrementalFileReader::readNewLines(
                    path, cursor, chunkSize,
                    [&](simdjson::padded_string_view line) { lines.emplace_back(line); },
                    [&] { restarted = true; });
                const auto* result = std::get_if<IncrementalFileReader::Result>(&outcome);
                FUZZ_CHECK(result != nullptr);
                FUZZ_CHECK(restarted == result->didReset);
                if (result->didReset) {
                    handed.clear();
                    onlyGrew = true;
                }
                handed.insert(handed.end(), lines.begin(), lines.end());
                cursor = result->cursor;
                FUZZ_CHECK(cursor->size == content.size());
                FUZZ_CHECK(cursor->offset <= cursor->size);
                FUZZ_CHECK(cursor->offset == 0 || content[cursor->offset - 1] == '\n');
                if (onlyGrew) {
                    FUZZ_CHECK(handed == completeLines(content));
                    FUZZ_CHECK(content.find('\n', cursor->offset) == std::string::npos);
                }
                break;
            }
        }
    }
    ::close(fd);
    return 0;
}
