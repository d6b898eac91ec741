// A ServerSocket in a player that runs out of file descriptors: this test
// program runs itself again as the player, its descriptor limit lowered to
// a few above what the launched player holds, and connects more clients
// than that. The server's accept thread waits instead of spinning while no
// descriptor is left, and says so on standard error; when the clients go,
// every accepted socket reports its close (which frees its descriptor), so
// the clients still waiting are accepted in turn and report theirs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/tests/TraceFileLines.h"
#include "player/core/tests/MovieFileSupport.h"

extern char** environ;

namespace tuvo {
namespace {
namespace server_descriptors {

using Lines = std::vector<std::string>;

constexpr int kClients = 60;
// Descriptors the player may open beyond those it holds after its launch.
constexpr int kSpareDescriptors = 20;

const char kServer[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.*;\n"
    "  import zarvel.net.*;\n"
    "  public class Doc extends Sprite {\n"
    "    private var server:ServerSocket = new ServerSocket();\n"
    "    private var kept:Array = [];\n"
    "    private var accepted:int = 0, closed:int = 0;\n"
    "    public function Doc() {\n"
    "      server.addEventListener('connect', function(e:ServerSocketConnectEvent):void {\n"
    "        var s:Socket = e.socket;\n"
    "        kept.push(s);\n"
    "        trace('accepted ' + (++accepted));\n"
    "        s.addEventListener('close', function(c:Event):void {\n"
    "          trace('closed ' + (++closed));\n"
    "          if (closed == CLIENTS) trace('done');\n"
    "        });\n"
    "      });\n"
    "      server.bind(0, '127.0.0.1');\n"
    "      server.listen();\n"
    "      trace('port ' + server.localPort);\n"
    "    }\n"
    "  }\n"
    "}\n";

const char kMovie[] = "movie width=20 height=20 rate=60 class=Doc\nframe\n";

int openDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// The player (the parent starts it with TUVO_SERVER_FD_OUT set): lowers its
// descriptor limit once launched, then plays until "done" or 30 s, each
// frame's trace appended to the file as it comes.
TEST(ServerSocketOutOfDescriptorsRole, Play) {
    const char* out = std::getenv("TUVO_SERVER_FD_OUT");
    if (!out)
        GTEST_SKIP() << "run by ServerSocketOutOfDescriptors";
    std::string program = kServer;
    program.replace(program.find("CLIENTS"), 7, std::to_string(kClients));
    testing::MovieFile movie(program, kMovie);
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    DriverOptions options;
    options.target = movie.moviePath;
    PlayerDriver driver(options);
    ASSERT_TRUE(driver.launch()) << driver.error();
    std::ofstream file(out);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // The file above and the server's listening descriptor are open by the
    // first frame's end.
    limit.rlim_cur = rlim_t(openDescriptors() + 1 + kSpareDescriptors);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_TRUE(driver.runUntilMovieReady());
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < until) {
        driver.nextFrame();
        for (const std::string& l : driver.takeTrace()) {
            file << l << "\n";
            done = done || l == "done";
        }
        file.flush();
        usleep(2000);
    }
}

// The processor time (ms) the child's thread of that name has used so far;
// -1 when it has none.
long threadProcessorMs(pid_t pid, const std::string& name) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    long ms = -1;
    if (DIR* d = opendir(tasks.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            std::string dir = tasks + "/" + e->d_name;
            std::string comm;
            std::getline(std::ifstream(dir + "/comm"), comm);
            if (comm != name)
                continue;
            std::string stat;
            std::getline(std::ifstream(dir + "/stat"), stat);
            // utime and stime are fields 14 and 15, after the name's ")".
            std::istringstream rest(stat.substr(stat.rfind(')') + 2));
            std::string field;
            long ticks = 0;
            for (int i = 3; i <= 15 && rest >> field; ++i)
                if (i >= 14)
                    ticks += std::stol(field);
            ms = ticks * 1000 / sysconf(_SC_CLK_TCK);
        }
        closedir(d);
    }
    return ms;
}

int connectClient(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int countPrefix(const Lines& lines, const std::string& prefix) {
    return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Waits (up to ms) until pred holds over the child's trace so far.
template <typename Pred>
Lines waitForTrace(const std::string& path, int ms, Pred pred) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    Lines lines = testing::traceFileLines(path);
    while (!pred(lines) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lines = testing::traceFileLines(path);
    }
    return lines;
}

TEST(ServerSocketOutOfDescriptors, AcceptWaitsAndEveryCloseIsReported) {
    char pattern[] = "/tmp/tuvo-serverfd-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string out = dir + "/trace.txt", err = dir + "/stderr.txt";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TUVO_SERVER_FD_", 0) != 0)
            env.push_back(*e);
    env.push_back("TUVO_SERVER_FD_OUT=" + out);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=ServerSocketOutOfDescriptorsRole.Play";
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    Lines lines = waitForTrace(out, 20000, [](const Lines& l) { return countPrefix(l, "port ") == 1; });
    int port = 0;
    for (const std::string& l : lines)
        if (l.rfind("port ", 0) == 0)
            port = std::stoi(l.substr(5));
    ASSERT_GT(port, 0) << "the player did not listen";
    // More clients than the player has descriptors left: the kernel
    // completes each connection; the player accepts what it can.
    std::vector<int> clients;
    for (int i = 0; i < kClients; ++i) {
        int fd = connectClient(port);
        EXPECT_GE(fd, 0) << "client " << i;
        if (fd >= 0)
            clients.push_back(fd);
    }
    lines = waitForTrace(out, 10000, [](const Lines& l) { return countPrefix(l, "accepted ") >= kSpareDescriptors / 2; });
    int acceptedFirst = countPrefix(lines, "accepted ");
    EXPECT_GT(acceptedFirst, 0);
    EXPECT_LT(acceptedFirst, kClients) << "the limit did not bind";
    // Out of descriptors with connections waiting, the accept thread waits
    // between tries rather than spinning on the failing accept.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    long before = threadProcessorMs(pid, "Server socket");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    long after = threadProcessorMs(pid, "Server socket");
    ASSERT_GE(before, 0) << "no accept thread";
    EXPECT_LT(after - before, 300) << "the accept thread spins while no descriptor is left";

    for (int fd : clients)
        ::close(fd);
    lines = waitForTrace(out, 30000, [](const Lines& l) {
        return std::find(l.begin(), l.end(), "done") != l.end();
    });
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(countPrefix(lines, "accepted "), kClients);
    EXPECT_EQ(countPrefix(lines, "closed "), kClients);
    EXPECT_EQ(lines.empty() ? "" : lines.back(), "done");
    // The failing accepts are reported, once for each run of them (a run
    // ends with an accept that succeeds: a few here, as the closes free
    // descriptors), not once for each failure.
    Lines reports = testing::traceFileLines(err);
    std::string all;
    for (const std::string& l : reports)
        all += l + "\n";
    long failures = std::count_if(reports.begin(), reports.end(), [](const std::string& l) {
        return l.find("cannot accept") != std::string::npos && l.find("Too many open files") != std::string::npos;
    });
    EXPECT_GE(failures, 1) << "standard error:\n" << all;
    EXPECT_LE(failures, kClients / kSpareDescriptors + 1) << "standard error:\n" << all;
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace server_descriptors
}  // namespace
}  // namespace tuvo
