// The lines of a trace file a child process of a test wrote (one line a
// trace, ending with LF); none when there is no file.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace tuvo::testing {

inline std::vector<std::string> traceFileLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

}  // namespace tuvo::testing
