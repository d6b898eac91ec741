// The python telemetry listener of tools/telemetry as a test peer: it
// listens on loopback, takes one session into a file of a folder of its
// own, and its reader decodes the file into records (one JSON line each,
// keys sorted). Killed and its folder removed with the holder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "player/net/tests/PythonPeer.h"
#include "tools/tests/TestData.h"

namespace tuvo::testing {

// What the python reader prints of a session's bytes, a line each: its
// records ("decode") or its samples with their stacks named ("samples").
inline std::vector<std::string> readTelemetry(const std::vector<uint8_t>& bytes, const char* what) {
    char path[] = "/tmp/tuvo-tlm-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return {};
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
    std::string command = "python3 -S '" + test::testDataPath("TUVO_TELEMETRY_LISTENER") + "' " + what + " " + path;
    std::vector<std::string> lines;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::string s;
        int c;
        while ((c = fgetc(p)) != EOF) {
            if (c == '\n') {
                lines.push_back(s);
                s.clear();
            } else {
                s += char(c);
            }
        }
        EXPECT_EQ(pclose(p), 0);
    }
    ::unlink(path);
    return lines;
}

// The records of a session's bytes, as the python reader prints them.
inline std::vector<std::string> decodeTelemetry(const std::vector<uint8_t>& bytes) {
    return readTelemetry(bytes, "decode");
}

class TelemetryListenerPeer {
public:
    // requests: a JSON list of [method, params, id] the listener sends
    // once the player connected (empty: none).
    // sendAfter: the name of the record the requests wait for (empty: they
    // leave as soon as the player connected).
    explicit TelemetryListenerPeer(const std::string& requests = "", const std::string& sendAfter = "") {
        char dir[] = "/tmp/tuvo-tlmpeer-XXXXXX";
        if (mkdtemp(dir))
            folder_ = dir;
        std::vector<std::string> args = {"listen", "--out", file()};
        if (!requests.empty()) {
            args.push_back("--requests");
            args.push_back(requests);
        }
        if (!sendAfter.empty()) {
            args.push_back("--send-after");
            args.push_back(sendAfter);
        }
        peer_ = std::make_unique<PythonPeer>("TUVO_TELEMETRY_LISTENER", args);
    }
    ~TelemetryListenerPeer() {
        peer_.reset();
        if (!folder_.empty())
            std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    int port() const { return peer_->port(); }
    std::string file() const { return folder_ + "/session.tlm"; }
    // Whether the player closed the connection (the listener then wrote
    // everything it received).
    bool done() const { return ::access((file() + ".done").c_str(), F_OK) == 0; }
    std::vector<std::string> records() const { return read("decode"); }
    // The samples, their stacks named by the reader.
    std::vector<std::string> samples() const { return read("samples"); }

private:
    std::vector<std::string> read(const char* what) const {
        std::ifstream in(file(), std::ios::binary);
        return readTelemetry(
            std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), what);
    }

    std::string folder_;
    std::unique_ptr<PythonPeer> peer_;
};

}  // namespace tuvo::testing
