// tuvo-shell: runs ActionScript programs (see vm/shell/Shell.h).
#include <cstdio>
#include <string>

#include "vm/shell/Shell.h"

int main(int argc, char** argv) {
    tuvo::ShellOptions options;
    std::string error;
    if (!tuvo::parseShellOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "tuvo-shell: %s\n%s", error.c_str(), tuvo::shellUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(tuvo::shellUsage(), stdout);
        return 0;
    }
    return tuvo::runShell(options);
}
