// tuvo-shell: runs ActionScript programs (see vm/shell/Shell.h).
#include <cstdio>
#include <string>

#include "vm/shell/Shell.h"

namespace tuvo {
// Defined by a program that carries script blocks compiled ahead of time
// (tuvo-shell-aot): it enters their records in the compiled-block table.
void registerCompiledScripts() __attribute__((weak));
}  // namespace tuvo

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--version") {
            std::printf("tuvo-shell (Tuvo) %s\n", TUVO_VERSION);
            return 0;
        }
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
    // Each trace line leaves at once, also into a pipe or a file: a program
    // that then loops until it is killed has still shown how far it got.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    if (tuvo::registerCompiledScripts)
        tuvo::registerCompiledScripts();
    return tuvo::runShell(options);
}
