// The /proc readers over bytes of our own: a process folder whose stat, cmdline and comm, and a
// system stat, come from the input (parts divided by "\n--\n").

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "CorvaneKit/Linux/ProcessScanner.h"
#include "tests/fuzz/FuzzChecks.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Names the process folder and is also the id asked of the scanner, so the two cannot drift apart.
constexpr std::int32_t pid = 4242;

// The folder is made on the first call and kept for later inputs, which replace only the file
// contents.
const fs::path& procRoot() {
    static const fs::path root = [] {
        fs::path folder = fuzz::makeWorkFolder("proc");
        fs::create_directories(folder / std::to_string(pid));
        return folder;
    }();
    return root;
}

// Truncating matters because the same paths are reused: a shorter input must not keep the tail of
// a longer one.
void write(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The next part of `rest`, up to the divider or the end.
std::string_view nextPart(std::string_view& rest) {
    constexpr std::string_view divider = "\n--\n";
    const auto end = rest.find(divider);
    const std::string_view part = rest.substr(0, end);
    // For "a\n--\nb", end is 1, so the part is "a" and rest resumes at 1 + 4 = 5, with "b".
    // Without a divider the part takes everything and rest becomes empty, so later calls yield
    // empty parts.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + divider.size());
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzz::bytes(data, size);
    const fs::path folder = procRoot() / std::to_string(pid);
    // Call order decides which part fills which file. Missing parts still write empty files,
    // clearing the previous input's data; anything after a fourth divider is ignored.
    write(folder / "stat", nextPart(rest));
    write(folder / "cmdline", nextPart(rest));
    write(folder / "comm", nextPart(rest));
    write(procRoot() / "stat", nextPart(rest));

    const ProcessScanner scanner(procRoot().string(), 1, ::getuid());
    // Having no result is acceptable for malformed bytes; only returned values are checked.
    if (const auto info = scanner.bsdInfo(pid)) {
        FUZZ_CHECK(std::isfinite(info->started.secondsSince1970));
        if (info->tty) fuzz::checkText(*info->tty);
    }
    for (const auto& argument : scanner.arguments(pid)) fuzz::checkText(argument);
    fuzz::checkOptionalText(scanner.processName(pid));
    const auto ancestors = scanner.ancestors(pid, 8);
    FUZZ_CHECK(ancestors.size() <= 8);
    if (const auto processes = scanner.scan())
        for (const auto& process : *processes)
            for (const auto& argument : process.arguments) fuzz::checkText(argument);
    return 0;
}
