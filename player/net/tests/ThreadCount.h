// The threads of this process that carry a name (as the system keeps it:
// cut to 15 characters), and how often one of them gave up the processor
// to wait.
#pragma once

#include <dirent.h>

#include <fstream>
#include <string>

namespace tuvo::test {

// Calls seen(folder) with the /proc folder of each thread of the name,
// until it answers false; false when the threads cannot be listed.
template <typename Seen>
bool eachThreadNamed(const std::string& name, Seen seen) {
    const std::string kept = name.substr(0, 15);
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return false;
    while (dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.')
            continue;
        std::string at = std::string("/proc/self/task/") + e->d_name;
        std::ifstream comm(at + "/comm");
        std::string line;
        std::getline(comm, line);
        if (line == kept && !seen(at))
            break;
    }
    closedir(tasks);
    return true;
}

inline int threadsNamed(const std::string& name) {
    int n = 0;
    if (!eachThreadNamed(name, [&](const std::string&) { return ++n > 0; }))
        return -1;
    return n;
}

// The voluntary context switches of the first thread of the name (-1: no
// such thread): each wait it began on a lock, an event or a sleep.
inline long voluntarySwitches(const std::string& name) {
    long switches = -1;
    eachThreadNamed(name, [&](const std::string& at) {
        std::ifstream status(at + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                switches = std::stol(line.substr(line.find(':') + 1));
        return false;
    });
    return switches;
}

}  // namespace tuvo::test
