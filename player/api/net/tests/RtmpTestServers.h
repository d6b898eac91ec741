// The RTMP media server of the connection tests: nginx with its RTMP
// module (Debian's nginx and libnginx-mod-rtmp), run in the foreground on
// a free loopback port under a configuration of its own in a temporary
// folder: an application "live" (live streams, their metadata passed on
// as published; what is published is recorded there) and "vod" (plays the
// files of a folder). Stopped and
// removed with the holder. Beside it, tinyproxy as a real HTTP proxy in
// front of it.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace tuvo::testing {

inline constexpr const char* kNginx = "/usr/sbin/nginx";
inline constexpr const char* kNginxRtmpModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

// A loopback port nothing listens on now (bound, then closed).
inline int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Whether something accepts connections on the loopback port.
inline bool acceptsOn(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// The inodes of the listening sockets on the loopback port, from the
// kernel's table (columns: slot, local address, remote address, state,
// ..., inode tenth; state 0A is listen).
inline std::vector<std::string> loopbackListeners(int port) {
    std::ifstream tcp("/proc/net/tcp");
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    std::vector<std::string> inodes;
    std::string line;
    std::getline(tcp, line);  // the heading
    while (std::getline(tcp, line)) {
        std::istringstream columns(line);
        std::vector<std::string> c;
        for (std::string column; columns >> column && c.size() < 10;)
            c.push_back(column);
        if (c.size() == 10 && c[1] == wanted && c[3] == "0A")
            inodes.push_back(c[9]);
    }
    return inodes;
}

// Whether a listener is there, without connecting to it (a one-client
// listener must keep its one connection for the test): its port is in
// the kernel's table of listening sockets.
inline bool acceptsOnListener(int port) { return !loopbackListeners(port).empty(); }

// Whether process pid itself listens on the loopback port: a listener of
// another program that took the port after it was found free is not it.
inline bool listensOn(pid_t pid, int port) {
    std::vector<std::string> inodes = loopbackListeners(port);
    if (inodes.empty())
        return false;
    std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(folder.c_str());
    if (!fds)
        return false;
    bool found = false;
    while (dirent* e = readdir(fds)) {
        char target[64];
        ssize_t n = readlink((folder + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = 0;
        for (const std::string& inode : inodes)
            found = found || std::string(target) == "socket:[" + inode + "]";
    }
    closedir(fds);
    return found;
}

// Script: connects nc (declared before) to url, traces each status, and
// once connected the transport, the answer to a createStream, and closes;
// "closed" and whether nc is connected end every outcome.
inline std::string connectAndReport(const std::string& url) {
    return "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "  trace('status', e.info.code);\n"
           "  if (e.info.code == 'NetConnection.Connect.ProxyAuthFailed') return;\n"
           "  if (e.info.code != 'NetConnection.Connect.Success') { trace('closed', nc.connected); return; }\n"
           "  trace('transport', nc.protocol, nc.connectedProxyType, nc.usingTLS);\n"
           "  nc.call('createStream', new Responder(function(id:*):void {\n"
           "    trace('stream', id > 0);\n"
           "    nc.close();\n"
           "  }));\n"
           "});\n"
           "URLRequestHeader.prototype.keep = nc;\n"
           "nc.connect('" + url + "');\n";
}

// A server program run in the foreground under a configuration of its
// own in a temporary folder: started once its loopback port listens
// (bounded: 5 s), stopped (SIGTERM) and its folder removed with the
// holder, or killed when the thread that started it ends first.
class LoopbackDaemon {
public:
    ~LoopbackDaemon() {
        stop();
        if (!folder_.empty())
            std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    LoopbackDaemon(const LoopbackDaemon&) = delete;
    LoopbackDaemon& operator=(const LoopbackDaemon&) = delete;

    // A server told to end before its event loop began may never see it
    // (nginx without a master process sets its flag and then waits for
    // events with no timer): after 5 s it is killed.
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            bool gone = false;
            for (int i = 0; i < 500 && !gone; ++i) {
                gone = waitpid(pid_, nullptr, WNOHANG) == pid_;
                if (!gone)
                    usleep(10000);
            }
            if (!gone) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
        }
    }
    // 0 when the server could not start.
    int port() const { return port_; }
    const std::string& folder() const { return folder_; }
    // A file of the folder (its log).
    std::string fileText(const std::string& name) const {
        std::ifstream in(folder_ + "/" + name);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

protected:
    // The server's process while it runs (-1 before and after).
    pid_t childPid() const { return pid_; }
    // program: the server's path (nothing starts when it is not there).
    LoopbackDaemon(const char* program, const char* folderPattern) {
        if (access(program, X_OK) != 0)
            return;
        std::string pattern = folderPattern;
        if (mkdtemp(pattern.data()))
            folder_ = pattern;
    }
    // Runs the server, configured for port (configure writes its files),
    // on free ports until one listens (five tries).
    template <typename Configure>
    void launch(Configure configure) {
        if (folder_.empty())
            return;
        for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
            int port = freeLoopbackPort();
            std::vector<std::string> args = configure(port);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            // The server dies with the thread that started it, so a test
            // process killed on its timeout (whose destructors never run)
            // leaves no server behind; and it keeps none of the test's
            // descriptors (a lock the test's runner holds stays the
            // runner's). Between fork and exec the child calls only
            // async-signal-safe functions.
            pid_t parent = getpid();
            pid_ = fork();
            if (pid_ == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent)
                    _exit(127);  // the parent went before the signal was asked for
                close_range(3, ~0U, 0);
                execve(argv[0], argv.data(), environ);
                _exit(127);
            }
            if (pid_ < 0)
                return;
            for (int i = 0; i < 500 && port_ == 0; ++i) {
                if (listensOn(pid_, port))
                    port_ = port;
                else if (waitpid(pid_, nullptr, WNOHANG) == pid_)
                    break;
                else
                    usleep(10000);
            }
            if (port_ == 0)
                stop();
        }
    }

private:
    std::string folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

class NginxRtmpServer : public LoopbackDaemon {
public:
    // vodFolder: the folder "vod" plays from (empty: the server's own).
    explicit NginxRtmpServer(const std::string& vodFolder = "") : LoopbackDaemon(kNginx, "/tmp/tuvo-nginx-XXXXXX") {
        if (access(kNginxRtmpModule, R_OK) != 0)
            return;
        const std::string& f = folder();
        mkdir((f + "/record").c_str(), 0700);
        std::string vod = vodFolder.empty() ? f : vodFolder;
        launch([&](int port) {
            std::ofstream(f + "/nginx.conf")
                << "load_module " << kNginxRtmpModule << ";\n"
                << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                << "pid " << f << "/nginx.pid;\nerror_log " << f << "/error.log info;\n"
                << "events { worker_connections 64; }\n"
                << "rtmp {\n  server {\n    listen 127.0.0.1:" << port << ";\n    chunk_size 4096;\n"
                << "    application live { live on; meta copy; record all; record_path " << f << "/record; }\n"
                << "    application vod { play " << vod << "; }\n  }\n}\n";
            return std::vector<std::string>{kNginx, "-p", f, "-e", f + "/error.log", "-c", f + "/nginx.conf"};
        });
    }
    std::string url(const std::string& application) const {
        return "rtmp://127.0.0.1:" + std::to_string(port()) + "/" + application;
    }
    std::string errorLog() const { return fileText("error.log"); }
};

// A real HTTP proxy in front of the media server: Debian's tinyproxy,
// allowing CONNECT to one port only (the media server's), optionally
// asking for credentials (any request without them is answered 407). Its
// log (level Info) names each request it served.
class TinyProxy : public LoopbackDaemon {
public:
    static constexpr const char* kTinyProxy = "/usr/bin/tinyproxy";

    explicit TinyProxy(int connectPort, bool askCredentials = false)
        : LoopbackDaemon(kTinyProxy, "/tmp/tuvo-tinyproxy-XXXXXX") {
        const std::string& f = folder();
        launch([&](int port) {
            std::ofstream conf(f + "/tinyproxy.conf");
            conf << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 8\nAllow 127.0.0.1\n"
                 << "LogFile \"" << f << "/tinyproxy.log\"\nLogLevel Info\nConnectPort " << connectPort << "\n";
            if (askCredentials)
                conf << "BasicAuth tuvo secret\n";
            return std::vector<std::string>{kTinyProxy, "-d", "-c", f + "/tinyproxy.conf"};
        });
    }
    std::string log() const { return fileText("tinyproxy.log"); }
};

}  // namespace tuvo::testing
