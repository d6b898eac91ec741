// The HTTP server of the network tests: python's http.server (the system's
// python3, started with -S: the standard library is all it needs, and the
// site set-up would double its start time) on a free loopback port, running
// http_test_server.py. It is killed with the holder.
#pragma once

#include <string>
#include <vector>

#include "player/net/tests/PythonPeer.h"

namespace tuvo::testing {

class HttpTestServer : public PythonPeer {
public:
    // extra: the script's options (--tls CERT KEY, --files DIRECTORY).
    explicit HttpTestServer(std::vector<std::string> extra = {}) : PythonPeer("TUVO_HTTP_TEST_SERVER", std::move(extra)) {}

    std::string url(const std::string& path, const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port()) + path;
    }
};

}  // namespace tuvo::testing
