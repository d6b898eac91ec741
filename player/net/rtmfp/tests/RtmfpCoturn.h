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

#include <cstdlib>
#include <string>

#include "player/net/rtmfp/tests/RtmfpLoopback.h"

namespace tuvo::rtmfptest {

class Coturn {
 public:
  Coturn() {
    if (system("command -v turnserver >/dev/null 2>&1") != 0) return;
    int probe = loopbackSocket();
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
    close(probe);
    // Its pid file and user database go to a folder of the test's own.
    char folder[] = "/tmp/rtmfp_turn_XXXXXX";
    if (!mkdtemp(folder)) return;
    folder_ = folder;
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
    answering_ = waitUntilAnswering();
  }
  ~Coturn() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  bool running() const { return pid_ > 0; }
  // The server answered a Binding request within 5 s of its start.
  bool answering() const { return answering_; }
  RtmfpSocketAddress address() const {
    RtmfpSocketAddress out;
    RtmfpSocketAddress::parse("127.0.0.1", port_, out);
    return out;
  }

 private:
  // Binding requests (20 bytes: type 1, no attributes, the magic cookie)
  // every 100 ms until one is answered.
  bool waitUntilAnswering() const {
    int probe = loopbackSocket();
    sockaddr_storage to;
    socklen_t length = address().toSockaddr(to);
    uint8_t request[20] = {0, 1, 0, 0, 0x21, 0x12, 0xa4, 0x42, 't', 'u', 'v', 'o', 'r', 'e', 'a', 'd', 'y', '?', '?', '?'};
    bool answered = false;
    for (int i = 0; i < 50 && !answered; ++i) {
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
