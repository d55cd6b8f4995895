#pragma once
// CPU time as the kernel accounts it, for the benchmarks that measure what idling or a steady
// load costs.

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace corvane::bench {

// User and system seconds from a /proc stat file: /proc/self/stat for the whole process,
// /proc/self/task/<id>/stat for one thread.
inline double cpuSeconds(const std::string& statPath = "/proc/self/stat") {
    std::ifstream stat(statPath);
    std::string line;
    std::getline(stat, line);
    // The fields after the command, whose name may hold spaces, are counted from its ")".
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) {
            stime = std::stod(field);
            break;
        }
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace corvane::bench
