// A python3 peer of the network tests: a script of the test data (named by
// its variable) run with arguments, whose first output line is the port it
// listens on (0 or nothing: it could not start). The system's python3 runs
// with -S unless the script needs the site packages (websockets). Killed
// with the holder, and by the kernel with the thread that started it.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tools/tests/TestData.h"

extern char** environ;

namespace tuvo::testing {

enum class PythonSite : uint8_t { Skip, Load };

class PythonPeer {
public:
    PythonPeer(const char* scriptVariable, std::vector<std::string> arguments, PythonSite site = PythonSite::Skip) {
        std::string script = test::testDataPath(scriptVariable);
        int out[2];
        if (pipe(out) != 0)
            return;
        std::vector<std::string> args = {"/usr/bin/python3"};
        if (site == PythonSite::Skip)
            args.push_back("-S");
        args.push_back(script);
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The peer dies with the thread that started it, so a test process
        // killed on its timeout (whose destructors never run) leaves no
        // server behind. Between fork and exec the child calls only
        // async-signal-safe functions.
        pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);  // the parent went before the signal was asked for
            dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            execve(argv[0], argv.data(), environ);
            _exit(127);
        }
        ::close(out[1]);
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        while (pid_ > 0 && line.find('\n') == std::string::npos && poll(&p, 1, 20000) == 1) {
            char c[64];
            ssize_t n = ::read(out[0], c, sizeof c);
            if (n <= 0)
                break;
            line.append(c, size_t(n));
        }
        ::close(out[0]);
        port_ = std::atoi(line.c_str());
        started_ = line.find('\n') != std::string::npos;
    }
    ~PythonPeer() { stop(); }
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    // Whether the script ended by itself within ms (a one-client server
    // ends when its client closes).
    bool exitsWithin(int ms) {
        for (int waited = 0; pid_ > 0; waited += 10) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            if (waited >= ms)
                return false;
            usleep(10000);
        }
        return false;
    }
    int port() const { return port_; }
    // The script printed its line (a port, or 0 for a one-shot job done).
    bool started() const { return started_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    bool started_ = false;
};

}  // namespace tuvo::testing
