// NameLookupCore: one DNS question answered on a thread of its own
// ("Name lookup") by the system resolver: a host's IPv4 or IPv6 addresses
// (getaddrinfo), or the name of an address (getnameinfo). The frame loop
// never waits for it; the answer is posted to the owning player, where
// the listener hears it once.
//
// Threads: the thread reads the question, writes the answer into the
// message it posts, and touches nothing else of the core.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/core/NetworkASyncObject.h"

namespace tuvo {

class TSafeThread;

enum class NameQuestion : uint8_t { IPv4, IPv6, NameOfAddress };

class NameLookupListener {
public:
    // The answers (addresses as text, or the one name), or an error text.
    virtual void onLookupAnswer(uint32_t lookupId, const std::vector<std::string>& answers,
                                const std::string& error) = 0;
    // The core is being deleted while the listener still held it.
    virtual void onLookupGone(uint32_t lookupId) = 0;

protected:
    ~NameLookupListener() = default;
};

class NameLookupCore final : public NetworkASyncObject {
public:
    NameLookupCore(CorePlayer* player, NameLookupListener* listener, std::string host, NameQuestion question);
    ~NameLookupCore() override;

    bool start();
    // The owner lets go: nothing more reaches it (the thread, which cannot
    // be interrupted inside the resolver, finishes on its own).
    void detach();
    bool tickWaitsForWorker() override { return !workerFinished(); }
    void deliver(const std::vector<std::string>& answers, const std::string& error);

private:
    void run();

    NameLookupListener* listener_;
    std::string host_;
    NameQuestion question_;
    std::unique_ptr<TSafeThread> thread_;
};

}  // namespace tuvo
