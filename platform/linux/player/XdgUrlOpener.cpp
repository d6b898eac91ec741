// The system's URL opener on Linux: xdg-open, started without a shell with
// the URL as its one argument (nothing in the URL can reach a command line),
// and reaped in the background so that no child is left behind.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "player/core/SystemUrlOpener.h"

extern char** environ;

namespace tuvo {

namespace {

class XdgUrlOpener final : public SystemUrlOpener {
public:
    bool open(const char* url) override {
        if (!isOpenableSystemUrl(url))
            return false;
        char program[] = "xdg-open";
        char* argv[] = {program, const_cast<char*>(url), nullptr};
        pid_t child;
        if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0)
            return false;
        std::thread([child] {
            int status;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return true;
    }
};

}  // namespace

SystemUrlOpener* defaultSystemUrlOpener() {
    static XdgUrlOpener opener;
    return &opener;
}

}  // namespace tuvo
