// A private bus (dbus-daemon) that stands for the system bus while a test
// runs, and the children that serve on it (python stand-ins of system
// services, talking over their standard input and output).
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tuvo::testing {

// A line of a child's output (empty at its end).
inline std::string lineOf(FILE* f) {
    char buffer[512];
    if (!f || !std::fgets(buffer, sizeof buffer, f))
        return std::string();
    std::string s(buffer);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// A child with its standard input and output on pipes.
struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
    int in = -1;
    bool start(const std::vector<std::string>& argv) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[1]);
            close(fromChild[0]);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        in = toChild[1];
        out = fdopen(fromChild[0], "r");
        return pid > 0;
    }
    // Writes a line to the child's input.
    bool say(const std::string& line) {
        std::string text = line + "\n";
        return in >= 0 && write(in, text.data(), text.size()) == ssize_t(text.size());
    }
    void stop() {
        if (in >= 0)
            close(in);
        in = -1;
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
        if (out)
            fclose(out);
        out = nullptr;
    }
};

// The bus of the session kind (any name may be owned on it), named by
// DBUS_SYSTEM_BUS_ADDRESS while the object lives.
class PrivateSystemBus {
public:
    bool start() {
        if (!daemon.start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}))
            return false;
        address = lineOf(daemon.out);
        if (address.empty())
            return false;
        const char* old = getenv("DBUS_SYSTEM_BUS_ADDRESS");
        savedAddress = old ? old : "";
        hadAddress = old != nullptr;
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
        return true;
    }
    ~PrivateSystemBus() {
        daemon.stop();
        if (hadAddress)
            setenv("DBUS_SYSTEM_BUS_ADDRESS", savedAddress.c_str(), 1);
        else
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    Child daemon;
    std::string address, savedAddress;
    bool hadAddress = false;
};

}  // namespace tuvo::testing
