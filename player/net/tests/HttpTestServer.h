// The HTTP server of the network tests: python's http.server (the system's
// python3, started with -S: the standard library is all it needs, and the
// site set-up would double its start time) on a free loopback port, running
// http_test_server.py. It is killed with the holder.
#pragma once

#include <cstdlib>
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

// A certificate for 127.0.0.1 that signs itself (no authority vouches for
// it), made by openssl in the folder dir (made when missing): dir/cert.pem
// and its key dir/key.pem, for the server's --tls. False when openssl failed.
inline bool makeSelfSignedCertificate(const std::string& dir) {
    std::string command = "mkdir -p '" + dir + "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                          "-nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                          dir + "/key.pem' -out '" + dir + "/cert.pem' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

}  // namespace tuvo::testing
