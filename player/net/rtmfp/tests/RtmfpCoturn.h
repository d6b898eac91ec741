#pragma once

// coturn's turnserver, started by a test on 127.0.0.1 of the test's network
// namespace with long-term credentials (user "tuvo", password "secret",
// realm "tuvo.test"), relaying to loopback peers; stopped with the object.
// Not running when turnserver is not installed.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "player/net/rtmfp/tests/RtmfpLoopback.h"

namespace tuvo::rtmfptest {

class Coturn {
 public:
  Coturn() {
    if (system("command -v turnserver >/dev/null 2>&1") != 0) return;
    // Its pid file and user database go to a folder of the test's own.
    char folder[] = "/tmp/rtmfp_turn_XXXXXX";
    if (!mkdtemp(folder)) return;
    folder_ = folder;
    // A port found free may be taken before the server binds it (by a
    // server of another test that chose the same one): such a server runs
    // on without listening, so one that does not answer makes way for one
    // on another port.
    for (int attempt = 0; attempt < 4 && !answering_; ++attempt) {
      stop();
      port_ = freePortBelowEphemeral();
      if (port_ == 0) return;
      start();
      answering_ = waitUntilAnswering();
    }
  }
  ~Coturn() {
    stop();
    if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  bool running() const { return pid_ > 0; }
  // The server answered a Binding request.
  bool answering() const { return answering_; }
  RtmfpSocketAddress address() const {
    RtmfpSocketAddress out;
    RtmfpSocketAddress::parse("127.0.0.1", port_, out);
    return out;
  }

 private:
  void start() {
    pid_ = fork();
    if (pid_ == 0) {
      // Its complaints about transports the namespace lacks are not ours.
      int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) {
        dup2(quiet, 1);
        dup2(quiet, 2);
      }
      std::string listening = "--listening-port=" + std::to_string(port_);
      std::string pidFile = "--pidfile=" + folder_ + "/turnserver.pid";
      std::string userDb = "--userdb=" + folder_ + "/turndb";
      execlp("turnserver", "turnserver", "-n", "--listening-ip=127.0.0.1", listening.c_str(), "--relay-ip=127.0.0.1",
             "--lt-cred-mech", "--user=tuvo:secret", "--realm=tuvo.test", "--no-tls", "--no-dtls", "--no-cli",
             "--allow-loopback-peers", "--min-port=49152", "--max-port=65535", "--no-stdout-log",
             "--log-file=/dev/null", pidFile.c_str(), userDb.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  // A port free for UDP and TCP on 127.0.0.1, below the kernel's range of
  // ephemeral ports: the sockets that the tests beside this one bind to
  // port 0 (many, in a parallel run) never take it in the time between
  // this choice and the server's bind.
  static uint16_t freePortBelowEphemeral() {
    int low = 32768;
    if (FILE* range = fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
      if (fscanf(range, "%d", &low) != 1) low = 32768;
      fclose(range);
    }
    const int first = 10000;
    if (low <= first + 100) low = 65536;  // a range from low down: any port above the first
    std::random_device seed;
    std::mt19937 pick(seed());
    std::uniform_int_distribution<int> ports(first, low - 1);
    for (int tries = 0; tries < 200; ++tries) {
      uint16_t port = uint16_t(ports(pick));
      if (bindable(SOCK_DGRAM, port) && bindable(SOCK_STREAM, port)) return port;
    }
    return 0;
  }
  static bool bindable(int type, uint16_t port) {
    int fd = socket(AF_INET, type, 0);
    if (fd < 0) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = htons(port);
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    close(fd);
    return ok;
  }

  // Binding requests (20 bytes: type 1, no attributes, the magic cookie)
  // every 100 ms until one is answered.
  bool waitUntilAnswering() const {
    int probe = loopbackSocket();
    sockaddr_storage to;
    socklen_t length = address().toSockaddr(to);
    uint8_t request[20] = {0, 1, 0, 0, 0x21, 0x12, 0xa4, 0x42, 't', 'u', 'v', 'o', 'r', 'e', 'a', 'd', 'y', '?', '?', '?'};
    // A server that does not answer within 10 s (of a loaded machine)
    // never will: its port was taken.
    bool answered = false;
    for (int i = 0; i < 100 && !answered; ++i) {
      sendto(probe, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), length);
      pollfd p{probe, POLLIN, 0};
      answered = poll(&p, 1, 100) == 1;
    }
    close(probe);
    return answered;
  }

  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::string folder_;
  bool answering_ = false;
};

}  // namespace tuvo::rtmfptest
