// A launched headless player for the legacy object model's tests: work runs
// inside a player entry; helpers make names, numbers and native functions.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/linux/port/PlatformClock.h"
#include "player/base/ParsedURL.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/TargetScope.h"
#include "player/legacy/WideString.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo::testing {

// Calls method `method` of legacy native class `cls` on `self`.
inline Raz1Value callNative(CorePlayer* player, uint32_t cls, uint32_t method, Raz1Value self,
                            std::vector<Raz1Value> argv,
                            Raz1PlayerState::CallKind kind = Raz1PlayerState::CallKind::Call) {
    Raz1Value f;
    player->raz1()->makeNativeFunction(cls, method, Raz1PlayerState::NativeFunctionKind::Plain, &f);
    return player->raz1()->callMethod(f.object(), self, int32_t(argv.size()), argv.data(), kind);
}

class LegacyPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        setPlatformClock(&clock);
        host = AppRuntime::instance();
        ASSERT_TRUE(host->launch(app.options()));
        player = host->player();
    }
    void TearDown() override {
        AppRuntime::destroyInstance();
        EXPECT_EQ(shutdownShellHeap(), 0u);
        setPlatformClock(nullptr);
    }
    template <class Work>
    void inPlayer(Work&& work) {
        ASSERT_TRUE(enterPlayer(player, std::forward<Work>(work)));
    }
    Raz1Value name(const char* text) { return player->raz1()->newString(text); }
    // Native `cls`'s method `method`, without arguments, called as content
    // whose root movie has the context `root` (null: none) would call it.
    Raz1Value callAsRoot(SecurityContext* root, uint32_t cls, uint32_t method) {
        Raz1Value out;
        inPlayer([&] {
            SecurityContext* was = player->contentContexts().rootContext();
            player->contentContexts().setRootContext(root);
            out = callNative(player, cls, method, Raz1Value::undefined(), {});
            player->contentContexts().setRootContext(was);
        });
        return out;
    }
    // The runtime's own (privileged) context, and a remote web page's.
    SecurityContext* privilegedContext() {
        SecurityContext* c = nullptr;
        inPlayer([&] { c = player->security().contexts().runtimeContext(); });
        return c;
    }
    SecurityContext* remoteContext() {
        SecurityContext* c = nullptr;
        inPlayer([&] {
            c = player->security().contexts().contextForUrl(
                ParsedURL("http://remote.example.org/movie.swf", nullptr, ParsedURL::Resolve::No), 8);
        });
        return c;
    }
    // The text of a string value.
    static std::string text(Raz1Value v) {
        WideString* s = v.string();
        if (!s)
            return "<not a string>";
        char* utf8 = s->toUtf8Copy();
        std::string out = utf8;
        systemFree(utf8);
        return out;
    }
    Raz1Object* function(Raz1NativeDispatch dispatch, uintptr_t method = 0) {
        Raz1Object* f = player->raz1()->newObject();
        f->setCallHandler(dispatch);
        f->setNativeData(method);
        return f;
    }

    VirtualClock clock{1.0e12};
    TempApplication app;
    AppRuntime* host = nullptr;
    CorePlayer* player = nullptr;
};

}  // namespace tuvo::testing
