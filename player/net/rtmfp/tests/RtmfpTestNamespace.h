#pragma once

// Network namespaces of a test's own, removed with their objects; made only
// with root and the commands the test names (skip when `ok` is false).
// TestNamespace is one with its loopback up: `enter` moves the calling
// thread into it (sockets, threads and processes made then belong to it),
// `leave` moves back. BridgedNamespaces are two, "a" (10.77.0.1 and
// fd77::1) and "b" (10.77.0.2 and fd77::2), joined by a bridge in a third,
// with multicast of both families routed over the bridge.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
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
  const std::string& name() const { return name_; }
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

class BridgedNamespaces {
 public:
  BridgedNamespaces() {
    bridge_ = std::make_unique<TestNamespace>("rtmfpbr", std::initializer_list<const char*>{"ip"});
    a_ = std::make_unique<TestNamespace>("rtmfpa", std::initializer_list<const char*>{"ip"});
    b_ = std::make_unique<TestNamespace>("rtmfpb", std::initializer_list<const char*>{"ip"});
    ok_ = bridge_->ok() && a_->ok() && b_->ok() && bridge_->run("ip link add br0 type bridge") &&
          bridge_->run("ip link set br0 up");
    for (TestNamespace* side : {a_.get(), b_.get()}) {
      bool first = side == a_.get();
      std::string inside = first ? "va" : "vb", outside = first ? "pa" : "pb";
      ok_ = ok_ && bridge_->run("ip link add " + outside + " type veth peer name " + inside + " netns " + side->name()) &&
            bridge_->run("ip link set " + outside + " master br0") && bridge_->run("ip link set " + outside + " up") &&
            side->run("ip addr add " + std::string(first ? "10.77.0.1" : "10.77.0.2") + "/24 dev " + inside) &&
            side->run("ip addr add " + std::string(first ? "fd77::1" : "fd77::2") + "/64 dev " + inside + " nodad") &&
            side->run("ip link set " + inside + " up") && side->run("ip route add 239.0.0.0/8 dev " + inside) &&
            side->run("ip -6 route add ff15::/16 dev " + inside);
    }
  }
  bool ok() const { return ok_; }
  TestNamespace& side(char which) { return which == 'a' ? *a_ : *b_; }
  static const char* addressOf(char which) { return which == 'a' ? "10.77.0.1" : "10.77.0.2"; }

 private:
  // The sides go before the bridge that holds the other ends of their links.
  std::unique_ptr<TestNamespace> bridge_, a_, b_;
  bool ok_ = false;
};

}  // namespace tuvo::rtmfptest
