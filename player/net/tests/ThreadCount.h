// The threads of this process that carry a name (as the system keeps it:
// cut to 15 characters), and how often one of them gave up the processor
// to wait.
#pragma once

#include <dirent.h>

#include <fstream>
#include <string>

namespace tuvo::test {

inline int threadsNamed(const std::string& name) {
    const std::string kept = name.substr(0, 15);
    int n = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    while (dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        n += line == kept;
    }
    closedir(tasks);
    return n;
}

// The voluntary context switches of the first thread of the name (-1: no
// such thread): each wait it began on a lock, an event or a sleep.
inline long voluntarySwitches(const std::string& name) {
    const std::string kept = name.substr(0, 15);
    long switches = -1;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    while (dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.')
            continue;
        std::string at = std::string("/proc/self/task/") + e->d_name;
        std::ifstream comm(at + "/comm");
        std::string line;
        std::getline(comm, line);
        if (line != kept)
            continue;
        std::ifstream status(at + "/status");
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                switches = std::stol(line.substr(line.find(':') + 1));
        break;
    }
    closedir(tasks);
    return switches;
}

}  // namespace tuvo::test
