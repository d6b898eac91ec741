// What text tests ask of the shell: the output of a command (an oracle
// script, fontconfig's fc-match and fc-list), and the file of an installed
// font.
#pragma once

#include <cstdio>
#include <string>

namespace tuvo::testing {

inline std::string commandOutput(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    std::string out;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    pclose(pipe);
    return out;
}

// The font file fontconfig picks for a pattern ("Liberation Sans:bold").
inline std::string fontFileOf(const std::string& pattern) {
    return commandOutput("fc-match -f '%{file}' '" + pattern + "'");
}

}  // namespace tuvo::testing
