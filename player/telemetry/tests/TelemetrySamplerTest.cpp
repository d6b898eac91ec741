// The telemetry's call-stack sampler in a launched player. Ticks come from
// the test (no timer thread) so that each lands at a known point: the
// platform clock ticks the sampler whenever it is read, and getTimer in a
// script loop reads it, so the loop's next back branch takes the sample.
// The python reader of tools/telemetry names the samples' stacks. One test
// runs the real timer thread against the VM's thread (for the thread
// sanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/telemetry/TelemetrySampler.h"
#include "player/telemetry/TelemetrySession.h"
#include "player/telemetry/tests/KeptTelemetryTransport.h"
#include "player/telemetry/tests/TelemetryListenerPeer.h"

namespace tuvo {
namespace {

uint64_t gSessionMicros = 0;
uint64_t sessionMicros() { return gSessionMicros; }

// Reading the time ticks the sampler.
class TickingClock final : public PlatformClock {
public:
    uint64_t monotonicMillis() override {
        if (sampler)
            sampler->tick();
        return millis;
    }
    double wallClockMillis() override { return 1.7e12; }
    bool isVirtual() const override { return true; }

    TelemetrySampler* sampler = nullptr;
    uint64_t millis = 0;
};

size_t countOf(const std::vector<std::string>& lines, const std::string& part) {
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

class TelemetrySamplerTest : public testing::LaunchedHost {
protected:
    void SetUp() override {
        LaunchedHost::SetUp();
        gSessionMicros = 1000;
        session = std::make_unique<TelemetrySession>(&transport, sessionMicros);
        session->writeHeader();
        enterPlayer(host->player(), [&] { sampler = std::make_unique<TelemetrySampler>(core()); });
    }
    void TearDown() override {
        setPlatformClock(&clock);
        enterPlayer(host->player(), [&] { sampler.reset(); });
        session.reset();
        LaunchedHost::TearDown();
    }
    PlayerVMCore* core() { return host->player()->vmCore(); }
    // Runs the program with every clock reading ticking the sampler, then
    // sends the samples; the reader's lines.
    std::vector<std::string> sampleRun(const std::string& program) {
        enterPlayer(host->player(), [&] { sampler->startSampling(session.get(), TelemetrySampler::Ticks::External); });
        ticking.sampler = sampler.get();
        setPlatformClock(&ticking);
        run(program);
        setPlatformClock(&clock);
        ticking.sampler = nullptr;
        enterPlayer(host->player(), [&] {
            sampler->flushSamples();
            session->flush();
        });
        return testing::readTelemetry(transport.out, "samples");
    }

    testing::KeptTelemetryTransport transport;
    std::unique_ptr<TelemetrySession> session;
    std::unique_ptr<TelemetrySampler> sampler;
    TickingClock ticking;
};

TEST_F(TelemetrySamplerTest, ASampleNamesTheFunctionTheScriptSpinsIn) {
    std::vector<std::string> samples =
        sampleRun("import zarvel.utils.getTimer;\n"
                  "function spinner(n:int):Number {\n"
                  "  var t:Number = 0;\n"
                  "  for (var i:int = 0; i < n; i++) t += getTimer();\n"
                  "  return t;\n"
                  "}\n"
                  "function outer():Number { return spinner(5); }\n"
                  "outer();\n");
    // A sample for each reading the loop's back branch follows (all but
    // the last): spinner innermost, then its callers.
    EXPECT_EQ(countOf(samples, "\"stack\": [\"global/spinner\", \"global/outer\", \"global$init\"]"), 4u)
        << ::testing::PrintToString(samples);
    for (const std::string& s : samples)
        EXPECT_NE(s.find("\"numticks\": 1, "), std::string::npos) << s;
}

TEST_F(TelemetrySamplerTest, AStackDeeperThan128FramesIsCutWithItsMark) {
    std::vector<std::string> samples =
        sampleRun("import zarvel.utils.getTimer;\n"
                  "function deep(n:int):Number {\n"
                  "  if (n > 0) return deep(n - 1);\n"
                  "  var t:Number = 0;\n"
                  "  for (var i:int = 0; i < 2; i++) t += getTimer();\n"
                  "  return t;\n"
                  "}\n"
                  "deep(200);\n");
    std::string cut = "\"stack\": [";
    for (int i = 0; i < 127; ++i)
        cut += "\"global/deep\", ";
    cut += "\"...\"]";
    EXPECT_EQ(countOf(samples, cut), 1u) << ::testing::PrintToString(samples);
}

TEST_F(TelemetrySamplerTest, TicksOutsideScriptAreLetGoAndSendNothing) {
    enterPlayer(host->player(), [&] {
        sampler->startSampling(session.get(), TelemetrySampler::Ticks::External);
        session->flush();
        size_t before = transport.out.size();
        sampler->tick();
        sampler->tick();
        sampler->takeSample();  // no script frame
        sampler->flushSamples();
        session->flush();
        EXPECT_EQ(sampler->samplesTaken(), 0u);
        EXPECT_EQ(transport.out.size(), before);
    });
    // The ticks let go do not reach the next sample.
    std::vector<std::string> samples = sampleRun("import zarvel.utils.getTimer;\n"
                                                 "function once():void { for (var i:int = 0; i < 2; i++) getTimer(); }\n"
                                                 "once();\n");
    ASSERT_GE(countOf(samples, "\"stack\": [\"global/once\""), 1u) << ::testing::PrintToString(samples);
    for (const std::string& s : samples)
        EXPECT_NE(s.find("\"numticks\": 1, "), std::string::npos) << s;
}

TEST_F(TelemetrySamplerTest, TheTickStatisticsFollowABatch) {
    enterPlayer(host->player(), [&] { sampler->startSampling(session.get(), TelemetrySampler::Ticks::External); });
    // 200 ticks 700 µs apart, one 3 ms late (and the run's, 0 apart): the
    // median is 700, the maximum 3000.
    for (int i = 0; i < 200; ++i) {
        gSessionMicros += i == 150 ? 3000 : 700;
        sampler->tick();
    }
    std::vector<std::string> samples = sampleRun("import zarvel.utils.getTimer;\n"
                                                 "function once():void { for (var i:int = 0; i < 2; i++) getTimer(); }\n"
                                                 "once();\n");
    ASSERT_FALSE(samples.empty());
    std::vector<std::string> records = testing::decodeTelemetry(transport.out);
    auto value = [&](const std::string& name) {
        std::string prefix = "{\"$class\": \".value\", \"name\": \"" + name + "\", \"value\": ";
        for (const std::string& r : records)
            if (r.rfind(prefix, 0) == 0)
                return r.substr(prefix.size(), r.size() - prefix.size() - 1);
        return std::string("none");
    };
    EXPECT_EQ(value(".sampler.medianInterval"), "700");
    EXPECT_EQ(value(".sampler.maxInterval"), "3000");
    // (now - the start) / the ticks since, the run's own among them (the
    // clock stood still in the run).
    uint64_t average = std::stoull(value(".sampler.averageInterval"));
    EXPECT_GT(average, 0u);
    EXPECT_LT(average, (199u * 700 + 3000) / 200);
}

TEST_F(TelemetrySamplerTest, TheTimerThreadAsksTheVMsThreadForSamples) {
    // The real timer against the VM's interrupt checks: the thread only
    // raises the request; the VM's thread takes the sample (none here: no
    // script runs) and stops the timer.
    enterPlayer(host->player(), [&] { sampler->startSampling(session.get()); });
    bool asked = false;
    for (int i = 0; i < 2000 && !asked; ++i) {
        enterPlayer(host->player(), [&] {
            asked = core()->interruptReason() != kNoInterrupt;
            core()->handleInterrupt(nullptr, VMCore::InterruptDelivery::Defer);
        });
        if (!asked)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(asked);
    enterPlayer(host->player(), [&] {
        sampler->stopSampling();
        EXPECT_FALSE(sampler->sampling());
        EXPECT_EQ(core()->telemetrySampler(), nullptr);
    });
}

}  // namespace
}  // namespace tuvo
