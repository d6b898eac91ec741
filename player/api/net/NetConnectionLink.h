// What a NetConnection and its NetStreams share outside the collector: the
// connection and the streams made on it (those of its media server, and
// those that play locally on its local connection). The collector
// may finalize a connection and its streams in any order, so neither
// points at the other directly: each clears its own entry here when it
// goes, and each reaches the other only through an entry still set.
#pragma once

#include <algorithm>
#include <vector>

namespace tuvo {

class NetConnectionObject;
class NetGroupObject;
class NetStreamObject;

struct NetConnectionLink {
    NetConnectionObject* connection = nullptr;
    std::vector<NetStreamObject*> streams;
    std::vector<NetStreamObject*> localStreams;
    std::vector<NetGroupObject*> groups;

    bool has(NetStreamObject* s) const { return std::find(streams.begin(), streams.end(), s) != streams.end(); }
    void remove(NetStreamObject* s) { streams.erase(std::remove(streams.begin(), streams.end(), s), streams.end()); }
    bool hasLocal(NetStreamObject* s) const {
        return std::find(localStreams.begin(), localStreams.end(), s) != localStreams.end();
    }
    void removeLocal(NetStreamObject* s) {
        localStreams.erase(std::remove(localStreams.begin(), localStreams.end(), s), localStreams.end());
    }
    void removeGroup(NetGroupObject* g) { groups.erase(std::remove(groups.begin(), groups.end(), g), groups.end()); }
};

}  // namespace tuvo
