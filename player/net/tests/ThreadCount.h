// The threads of this process that carry a name (as the system keeps it:
// cut to 15 characters).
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

}  // namespace tuvo::test
