// The privacy settings store: the global domain's defaults, typed access,
// per-domain objects; the debugger settings kept in it; the legacy trace.
#include "player/base/CStringHelpers.h"
#include "player/legacy/DebuggerSettings.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/SettingsStore.h"
#include "player/legacy/WideString.h"
#include "player/security/SecurityContext.h"
#include "player/security/tests/SecurityTestSupport.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {
namespace {

using testing::PlayerSecurity;

// A fixture on PlayerSecurity's player, with a helper that turns legacy values into strings the
// expectations can compare.
class Settings : public PlayerSecurity {
protected:
    // toCString hands over a buffer that has to be freed with systemFree. The text is copied into
    // the std::string first, so the result outlives the buffer.
    std::string text(Raz1Value v) {
        char* s = player->raz1()->toCString(v);
        std::string out = s;
        systemFree(s);
        return out;
    }
};

TEST_F(Settings, DefaultsAndTypedAccess) {
    inPlayer([&] {
        SettingsStore* store = player->raz1()->settingsStore();
        EXPECT_EQ(store->getInt("gain"), 50);
        EXPECT_TRUE(store->getBool("allowThirdPartyLSOAccess"));
        EXPECT_FALSE(store->getBool("crossdomainAllow"));
        EXPECT_EQ(store->getInt("defaultklimit"), 100);
        EXPECT_EQ(store->getInt("secureCrossDomainCacheSize"), -1);
        EXPECT_NE(store->getValue("trustedPaths").object(), nullptr);
        // OwnedCString takes over the buffer getString returns and frees it at the end of the
        // scope. The default is an empty string, not a null pointer.
        OwnedCString camera(store->getString("defaultcamera"));
        EXPECT_STREQ(camera.get(), "");
        // Outside debugger mode the debugger keys are absent.
        EXPECT_TRUE(store->getValue("debuggerLocalhost").isUndefined());
        // An absent key reads as false through getBool, so it takes getValue to tell "absent" from
        // "stored as false".
        EXPECT_FALSE(store->getBool("debuggerLocalhost"));

        // ensureDefaults must leave stored values alone: gain stays at 80 and does not fall back
        // to its default of 50.
        store->setInt("gain", 80);
        store->ensureDefaults();
        EXPECT_EQ(store->getInt("gain"), 80);
        // Written as a double, read back as an integer: 1e6 replaces the default of -1 and comes
        // out as 1000000.
        store->setNumber("secureCrossDomainCacheSize", 1e6);
        EXPECT_EQ(store->getInt("secureCrossDomainCacheSize"), 1000000);
        store->setBool("safefullscreen", true);
        EXPECT_TRUE(store->getBool("safefullscreen"));
        // The legacy value stack is as it was after every access.
        EXPECT_EQ(player->raz1()->valueStack.size(), 0u);
        EXPECT_FALSE(player->raz1()->settingsRead);
    });
}

TEST_F(Settings, DomainsOfContent) {
    // The two hosts share the parent example.org, so the test also shows that a setting is not
    // shared between hosts below one parent.
    SecurityContext* remote = context("http://www.example.org/movie.swf", 9);
    SecurityContext* other = context("http://other.example.org/movie.swf", 9);
    inPlayer([&] {
        SettingsStore* store = player->raz1()->settingsStore();
        EXPECT_TRUE(store->get(remote, "gain").isUndefined());  // no domain object yet
        // With no value stored yet, KeepExisting writes 20; the second KeepExisting write finds
        // the 20 and drops its 30. The Overwrite below does replace it.
        store->set(remote, "gain", player->raz1()->newNumber(20), SettingWrite::KeepExisting);
        store->set(remote, "gain", player->raz1()->newNumber(30), SettingWrite::KeepExisting);
        EXPECT_EQ(player->raz1()->toNumber(store->get(remote, "gain")), 20);
        store->set(remote, "gain", player->raz1()->newNumber(30), SettingWrite::Overwrite);
        EXPECT_EQ(player->raz1()->toNumber(store->get(remote, "gain")), 30);
        EXPECT_TRUE(store->get(other, "gain").isUndefined());
        EXPECT_EQ(store->getInt("gain"), 50);  // the global domain is apart
        // The key is the host alone, without scheme or path; a null context maps to "*".
        EXPECT_EQ(text(store->domainKey(remote)), "www.example.org");
        EXPECT_EQ(text(store->domainKey(nullptr)), "*");
    });
}

// The application's sandbox answers its reads itself and keeps none of
// its writes: "klimit" is -2 and stays so, an unknown name is null.
TEST_F(Settings, TheApplicationsSettingsAreItsSandboxs) {
    SecurityContext* application = context("app:/main.swf", 13);
    ASSERT_NE(application, nullptr);
    // The expectations below hold for this sandbox type, so the test stops here if the content was
    // given another.
    ASSERT_EQ(application->sandboxType(), kSandboxApplication);
    inPlayer([&] {
        SettingsStore* store = player->raz1()->settingsStore();
        EXPECT_EQ(player->raz1()->toNumber(store->get(application, "klimit")), -2);
        store->set(application, "klimit", player->raz1()->newNumber(500), SettingWrite::Overwrite);
        EXPECT_EQ(player->raz1()->toNumber(store->get(application, "klimit")), -2);
        EXPECT_FALSE(player->raz1()->toBoolean(store->get(application, "windowlessDisable")));
        EXPECT_TRUE(store->get(application, "always").isBoolean());
        // Null here, where a remote domain without an object answers undefined.
        EXPECT_TRUE(store->get(application, "gain").isNull());
        // Nothing of it reached the store: the application's domain has no
        // object there.
        store->set(application, "gain", player->raz1()->newNumber(20), SettingWrite::Overwrite);
        EXPECT_EQ(store->getInt("gain"), 50);
        // Guards the dereference in the next check.
        ASSERT_NE(store->storeObject(), nullptr);
        EXPECT_EQ(store->storeObject()->findMember(store->domainKey(application), NameCase::Sensitive), nullptr);
    });
}

TEST_F(Settings, DebuggerSettingsRoundTrip) {
    inPlayer([&] {
        // Without a store, writing does nothing (and makes none).
        DebuggerSettings s;
        s.port = 7935;
        writeDebuggerSettings(player, s);
        EXPECT_EQ(player->raz1()->existingSettingsStore(), nullptr);

        // The port 7935 written above was dropped, so the read returns 0. The read also brings the
        // store into being: the next write is kept, while the one before it was not.
        DebuggerSettings read;
        EXPECT_EQ(readDebuggerSettings(player, read), 0);
        EXPECT_FALSE(read.localhostOnly);  // not in debugger mode: no defaults
        s.localhostOnly = true;
        s.machine.assign("build-box", -1);
        s.dontShow = true;
        s.listenForConnection = true;
        writeDebuggerSettings(player, s);
        // A fresh object, so the values checked come from the store and not from fields set
        // earlier.
        DebuggerSettings again;
        EXPECT_EQ(readDebuggerSettings(player, again), 7935);
        EXPECT_TRUE(again.localhostOnly);
        EXPECT_STREQ(again.machine.c_str(), "build-box");
        EXPECT_TRUE(again.dontShow);
        EXPECT_TRUE(again.listenForConnection);
    });
}

class DebuggerModeSettings : public PlayerSecurity {
protected:
    // Runs in place of the base SetUp, so the test body finds the player launched here.
    void SetUp() override { launch(DebuggerMode::On); }
};

TEST_F(DebuggerModeSettings, DebuggerDefaults) {
    inPlayer([&] {
        DebuggerSettings read;
        // Nothing was written before this read: localhostOnly is true because of the mode, where
        // the test above reads false.
        readDebuggerSettings(player, read);
        EXPECT_TRUE(read.localhostOnly);
        EXPECT_TRUE(read.dontShow);
        EXPECT_FALSE(read.listenForConnection);
        EXPECT_STREQ(read.machine.c_str(), "");
    });
}

}  // namespace
}  // namespace tuvo
