// Telemetry settings: the address grammar, booleans and "standby", the
// file's case-blind keys and the threshold only setKey applies, and which
// file (or the process-wide record) is read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/linux/player/LinuxFileSystem.h"
#include "player/telemetry/TelemetrySettings.h"

namespace tuvo {
namespace {

struct AddressCase {
    const char* name;
    const char* value;
    const char* host;
    uint32_t port;
};

class TelemetryAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(TelemetryAddress, SetsOrKeeps) {
    TelemetrySettings s;
    s.host = "before";
    s.port = 1234;
    s.setKey("TelemetryAddress", GetParam().value);
    EXPECT_EQ(s.host, GetParam().host);
    EXPECT_EQ(s.port, GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TelemetryAddress,
    ::testing::Values(AddressCase{"HostOnly", "10.0.0.2", "10.0.0.2", 1234},
                      AddressCase{"HostAndPort", "localhost:7000", "localhost", 7000},
                      AddressCase{"TrailingLettersAfterThePort", "h:7934abc", "h", 7934},
                      AddressCase{"PortZero", "h:0", "before", 1234},
                      AddressCase{"PortTooLarge", "h:70000", "before", 1234},
                      AddressCase{"EmptyHost", ":7000", "before", 1234},
                      AddressCase{"TwoColons", "a:1:2", "before", 1234},
                      AddressCase{"Ipv6Literal", "::1", "before", 1234},
                      AddressCase{"Empty", "", "before", 1234}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

TEST(TelemetrySettings, BooleansAndStandby) {
    TelemetrySettings s;
    s.setKey("SamplerEnabled", "standby");
    EXPECT_TRUE(s.samplerEnabled);
    EXPECT_FALSE(s.samplerActive);
    s.setKey("SamplerEnabled", "on");
    EXPECT_TRUE(s.samplerEnabled && s.samplerActive);
    s.setKey("SamplerEnabled", "True");
    EXPECT_FALSE(s.samplerEnabled || s.samplerActive);
    for (const char* yes : {"1", "true", "yes", "on"}) {
        TelemetrySettings t;
        t.setKey("CPUCapture", yes);
        EXPECT_TRUE(t.cpuCapture) << yes;
    }
    for (const char* no : {"TRUE", "", "0", "off"}) {
        TelemetrySettings t;
        t.setKey("CPUCapture", no);
        EXPECT_FALSE(t.cpuCapture) << no;
    }
    s.setKey("cpucapture", "yes");  // setKey is exact
    EXPECT_FALSE(s.cpuCapture);
    s.setKey("GCAllocationTracesThreshold", "4096");
    EXPECT_EQ(s.gcAllocationTracesThreshold, 4096);
}

class TelemetryConfigFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char path[] = "/tmp/tuvo-tlmcfg-XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        root = path;
        bundle = root + "/app";
        ASSERT_EQ(::mkdir(bundle.c_str(), 0700), 0);
    }
    void TearDown() override {
        TelemetrySettings::releaseInstance();
        std::system(("rm -rf '" + root + "'").c_str());
    }
    void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    std::string root;
    std::string bundle;
};

TEST_F(TelemetryConfigFiles, FileLinesAndTheirKeys) {
    put(root + "/telemetry.cfg",
        "# a comment: TelemetryAddress = 1.2.3.4\n"
        "  12 TelemetryAddress =  127.0.0.1  \n"
        "cpucapture yes\r\n"
        "samplerenabled standby\n"
        "GCAllocationTracesThreshold = 4096\n"
        "TelemetryPassword=secret word \n");
    LinuxFileSystem files(bundle, root, "test");
    TelemetrySettings s;
    EXPECT_TRUE(readTelemetryConfig(s, &files, bundle));
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.port, 7934u);
    EXPECT_TRUE(s.cpuCapture);
    EXPECT_TRUE(s.samplerEnabled);
    EXPECT_FALSE(s.samplerActive);
    EXPECT_EQ(s.gcAllocationTracesThreshold, 1024);
    EXPECT_EQ(s.password, "secret word");
}

TEST_F(TelemetryConfigFiles, TheBundlesOwnFileWinsAndAFileHidesTheProcessRecord) {
    put(root + "/telemetry.cfg", "TelemetryAddress=beside\n");
    put(bundle + "/.telemetry.cfg", "CPUCapture=1\n");
    TelemetrySettings::instance().setKey("TelemetryAddress", "fromshell");
    LinuxFileSystem files(bundle, root, "test");
    TelemetrySettings s;
    EXPECT_TRUE(readTelemetryConfig(s, &files, bundle));
    EXPECT_TRUE(s.cpuCapture);
    EXPECT_EQ(s.host, "");
}

TEST_F(TelemetryConfigFiles, WithoutAFileTheProcessRecordServes) {
    TelemetrySettings::instance().setKey("TelemetryAddress", "127.0.0.1:9000");
    TelemetrySettings::instance().setKey("GCAllocationTracesThreshold", "4096");
    LinuxFileSystem files(bundle, root, "test");
    TelemetrySettings s;
    EXPECT_FALSE(readTelemetryConfig(s, &files, bundle));
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.port, 9000u);
    EXPECT_EQ(s.gcAllocationTracesThreshold, 4096);
}

}  // namespace
}  // namespace tuvo
