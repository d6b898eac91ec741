#pragma once

// A network namespace of a test's own with its loopback up, removed with
// the object; made only with root and the commands the test names (skip
// when `ok` is false). `enter` moves the calling thread into it: sockets,
// threads and processes made then belong to it; `leave` moves back.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace tuvo::rtmfptest {

inline bool quietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class TestNamespace {
 public:
  TestNamespace(const std::string& prefix, std::initializer_list<const char*> commands)
      : name_(prefix + std::to_string(getpid())) {
    if (geteuid() != 0) return;
    for (const char* command : commands)
      if (!quietly(std::string("command -v ") + command)) return;
    made_ = quietly("ip netns add " + name_);
    ok_ = made_ && run("ip link set lo up");
  }
  ~TestNamespace() {
    leave();
    if (made_) quietly("ip netns del " + name_);
  }
  bool ok() const { return ok_; }
  // A command run inside the namespace.
  bool run(const std::string& command) const { return quietly("ip netns exec " + name_ + " " + command); }
  bool enter() {
    self_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    int target = open(("/var/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    bool entered = self_ >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) close(target);
    return entered;
  }
  void leave() {
    if (self_ < 0) return;
    setns(self_, CLONE_NEWNET);
    close(self_);
    self_ = -1;
  }

 private:
  std::string name_;
  bool made_ = false, ok_ = false;
  int self_ = -1;
};

}  // namespace tuvo::rtmfptest
