// The tests' servers (nginx, tinyproxy) hold nothing of the test process
// and do not outlive it: a descriptor the test has open (as the runner's
// lock is) is not among the server's, and a server whose starting thread
// ended is gone, as when a test process is killed on its timeout before
// its destructors run; one that does not end when told is killed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player/api/net/tests/RtmpTestServers.h"

namespace tuvo {
namespace {

// nginx writes its pid file after it listens: a server that already takes
// connections may not have written it yet (bounded: 5 s).
pid_t serverPid(const testing::NginxRtmpServer& server) {
    for (int i = 0; i < 500; ++i) {
        if (pid_t pid = pid_t(std::atoi(server.fileText("nginx.pid").c_str())); pid > 0)
            return pid;
        usleep(10000);
    }
    return 0;
}

bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Gone, or a zombie (state Z) not yet reaped.
    size_t end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] != 'Z';
}

TEST(LoopbackDaemon, KeepsNoneOfTheTestsDescriptors) {
    int fd = ::open("/dev/null", O_RDONLY);  // inheritable, as the runner's lock is
    ASSERT_GE(fd, 3);
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0);
    pid_t pid = serverPid(server);
    ASSERT_GT(pid, 0);
    struct stat own{}, theirs{};
    ASSERT_EQ(fstat(fd, &own), 0);
    std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    bool same = ::stat(path.c_str(), &theirs) == 0 && theirs.st_ino == own.st_ino && theirs.st_dev == own.st_dev;
    EXPECT_FALSE(same) << "the server holds the test's descriptor " << fd;
    ::close(fd);
}

// A server that takes SIGTERM and goes on, as nginx does when the signal
// comes before its event loop began (python's listener ignoring it).
class StubbornServer : public testing::LoopbackDaemon {
public:
    StubbornServer() : LoopbackDaemon("/usr/bin/python3", "/tmp/tuvo-stubborn-XXXXXX") {
        launch([](int port) {
            return std::vector<std::string>{
                "/usr/bin/python3", "-c",
                "import signal, socket, time\n"
                "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                "s = socket.socket()\n"
                "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                "s.bind(('127.0.0.1', " + std::to_string(port) + "))\n"
                "s.listen()\n"
                "time.sleep(600)\n"};
        });
    }
    pid_t pid() const { return childPid(); }
};

TEST(LoopbackDaemon, AServerThatIgnoresTheEndIsKilled) {
    StubbornServer server;
    ASSERT_GT(server.port(), 0);
    pid_t pid = server.pid();
    ASSERT_GT(pid, 0);
    server.stop();  // bounded: 5 s, then the kill
    EXPECT_FALSE(alive(pid));
}

TEST(LoopbackDaemon, DiesWithTheThreadThatStartedIt) {
    std::unique_ptr<testing::NginxRtmpServer> server;
    std::thread([&] { server = std::make_unique<testing::NginxRtmpServer>(); }).join();
    ASSERT_GT(server->port(), 0);
    pid_t pid = serverPid(*server);
    ASSERT_GT(pid, 0);
    // Bounded: 5 s.
    for (int i = 0; i < 500 && alive(pid); ++i)
        usleep(10000);
    EXPECT_FALSE(alive(pid));
}

// A port found free can be taken by a listener of another program before
// the server binds it: that listener is not taken for the server's.
TEST(LoopbackDaemon, AListenerOfAnotherProcessIsNotTheServers) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n), 0);
    int port = ntohs(a.sin_port);
    // The other process holds no descriptor of ours (the listener among
    // them) once the pipe's end it inherited is closed.
    int closed[2];
    ASSERT_EQ(::pipe(closed), 0);
    pid_t other = fork();
    if (other == 0) {
        close_range(3, ~0U, 0);
        execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(other, 0);
    ::close(closed[1]);
    char byte;
    while (::read(closed[0], &byte, 1) > 0) {
    }
    ::close(closed[0]);
    EXPECT_TRUE(testing::acceptsOnListener(port));
    EXPECT_TRUE(testing::listensOn(getpid(), port));
    EXPECT_FALSE(testing::listensOn(other, port));
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    ::close(listener);
    EXPECT_FALSE(testing::listensOn(getpid(), port));
}

}  // namespace
}  // namespace tuvo
