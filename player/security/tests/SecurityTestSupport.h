// A launched headless player for the security tests, with a debugger agent
// that records what it is told and a policy-file checker that holds the
// streams it is given.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/DebuggerAgent.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlStream.h"

namespace tuvo::testing {

class RecordingAgent final : public DebuggerAgent {
public:
    bool isConnected() override { return true; }
    void reportFault(int32_t kind, int32_t code, const char* first, const char* second) override {
        faults.push_back(std::to_string(kind) + " " + std::to_string(code) + " " + (first ? first : "-") + " " +
                         (second ? second : "-"));
    }
    void sendNotice(int32_t id, const char* text) override {
        messages.push_back(std::to_string(id) + ": " + text);
    }
    void sendTrace(const char* text) override { traces.emplace_back(text); }
    std::vector<std::string> faults;
    std::vector<std::string> messages;
    std::vector<std::string> traces;
};

// Holds every stream it is asked about until the test decides it.
class HoldingPolicyFiles final : public PolicyFileChecker {
public:
    void checkAccess(UrlStream* stream) override { held.push_back(stream); }
    bool loadPolicyFile(const char* url, SecurityContext*) override {
        policyUrls.emplace_back(url);
        return true;
    }
    std::vector<UrlStream*> held;
    std::vector<std::string> policyUrls;
};

class PlayerSecurity : public ::testing::Test {
protected:
    void launch(DebuggerMode debugger = DebuggerMode::Off) {
        LaunchOptions o = app.options();
        o.debugger = debugger;
        host = AppRuntime::instance();
        ASSERT_TRUE(host->launch(o));
        player = host->player();
        player->setDebuggerAgent(&agent);
    }
    void SetUp() override { launch(); }
    void TearDown() override {
        if (player)
            player->setDebuggerAgent(nullptr);
        AppRuntime::destroyInstance();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    // The context of content at url (found or made inside a player entry).
    SecurityContext* context(const char* url, int32_t version, int32_t requestType = kRequestMovie) {
        SecurityContext* c = nullptr;
        enterPlayer(player, [&] {
            ParsedURL parsed(url, nullptr, ParsedURL::Resolve::No);
            ContextLookup l;
            l.swfVersion = version;
            l.isAs3 = version >= 9;
            l.requestType = requestType;
            c = player->security().contexts().findOrCreate(parsed, l);
        });
        return c;
    }
    template <class Work>
    void inPlayer(Work&& work) {
        ASSERT_TRUE(enterPlayer(player, std::forward<Work>(work)));
    }
    TempApplication app;
    AppRuntime* host = nullptr;
    CorePlayer* player = nullptr;
    RecordingAgent agent;
};

}  // namespace tuvo::testing
