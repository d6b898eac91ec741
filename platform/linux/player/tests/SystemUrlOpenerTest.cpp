// The system's URL opener: xdg-open runs without a shell with the URL as its
// one argument; only http, https and mailto URLs are handed on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "player/core/SystemUrlOpener.h"

namespace tuvo {
namespace {

// Reads the file anew up to 500 times, 10 ms apart, so a script still running gets about five
// seconds; the empty result on timeout then fails the caller's comparison.
std::string readWhenWritten(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        // The script echoes this word last, so a half-written log is never taken for the whole.
        if (text.str().find("end\n") != std::string::npos)
            return text.str();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}

TEST(SystemUrlOpener, RunsXdgOpenWithTheUrlAsOneArgument) {
    char pattern[] = "/tmp/tuvo-xdg-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string log = dir + "/args.txt";
    {
        std::ofstream script(dir + "/xdg-open");
        script << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; echo end; } > '" << log
               << "'\n";
    }
    // The block above closes the stream first: the script must be flushed, and Linux refuses to
    // execute a file still open for writing.
    chmod((dir + "/xdg-open").c_str(), 0700);
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    // Put first, so this directory's script is found before an installed xdg-open.
    setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    // A shell would split this at the space and semicolon and run the touch, leaving the file
    // checked below.
    const char* url = "https://h.example.org/a b?q='x';$(touch " "/tmp/tuvo-xdg-pwned)&r=`id`";
    ASSERT_TRUE(isOpenableSystemUrl(url));
    EXPECT_TRUE(defaultSystemUrlOpener()->open(url));
    std::string seen = readWhenWritten(log);
    setenv("PATH", oldPath.c_str(), 1);
    // One argument gives the count 1, then the URL unchanged.
    EXPECT_EQ(seen, "1\n" + std::string(url) + "\nend\n");
    EXPECT_NE(access("/tmp/tuvo-xdg-pwned", F_OK), 0);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(SystemUrlOpener, OnlyWebAndMailUrls) {
    const struct {
        const char* url;
        bool openable;
    } kCases[] = {
        {"http://h/", true},           {"HTTPS://h/x", true},       {"mailto:x@h", true},
        {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"-h", false},
        {"ftp://h/", false},           {"http://h/\nx", false},      {nullptr, false},
        {" http://h/", false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(isOpenableSystemUrl(c.url), c.openable) << (c.url ? c.url : "(null)");
    // The opener itself must refuse, even when its caller skipped the check.
    EXPECT_FALSE(defaultSystemUrlOpener()->open("file:///etc/passwd"));
}

}  // namespace
}  // namespace tuvo
