// Legacy natives as the tests call them: work run inside the player as
// legacy content (SWF 8) of a security context, and one native function
// (class and method numbers) called with a this value and arguments.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player/base/CStringHelpers.h"

#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1Geometry.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/TargetScope.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/moviemodel/Timeline.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo::testing {

template <class Work>
bool runAsLegacyContent(CorePlayer* player, SecurityContext* context, Work&& work) {
    return enterPlayer(player, [&] {
        SecurityContextScope scope(player, context);
        TargetScope version(player, nullptr, 8);
        work();
    });
}

// Work run as the main movie's own code (SWF 8): in the root's security
// context, with the root's timeline as its target. False (and a failure)
// when the movie has no root yet.
template <class Work>
bool runAsRootTimeline(CorePlayer* player, Work&& work) {
    return enterPlayer(player, [&] {
        SecurityContextScope scope(player, player->contentContexts().rootContext());
        DisplayNode* root = findTarget(player, nullptr, "_level0");
        ASSERT_NE(root, nullptr);
        TargetScope running(player, static_cast<Timeline*>(root->timeline), 8);
        work();
    });
}

inline Raz1Value callLegacyNative(CorePlayer* player, uint32_t classNumber, uint32_t method, Raz1Value self,
                                  std::vector<Raz1Value> argv, bool construct = false) {
    Raz1Value f;
    player->raz1()->makeNativeFunction(
        classNumber, method,
        construct ? Raz1PlayerState::NativeFunctionKind::Constructor : Raz1PlayerState::NativeFunctionKind::Plain, &f);
    return player->raz1()->callMethod(
        f.object(), self, int32_t(argv.size()), argv.data(),
        construct ? Raz1PlayerState::CallKind::Construct : Raz1PlayerState::CallKind::Call);
}

// A legacy value's text ("undefined" for undefined).
inline std::string legacyText(CorePlayer* player, Raz1Value v) {
    if (v.isUndefined())
        return "undefined";
    OwnedCString text(player->raz1()->toCString(v));
    return text ? text.get() : "";
}

// The text of an object value's member ("undefined" for none).
inline std::string legacyMember(CorePlayer* player, Raz1Value o, const char* name) {
    Raz1Value v;
    if (o.isObject())
        player->raz1()->getMemberByName(o.object(), name, &v, 0, nullptr);
    return legacyText(player, v);
}

// A method of the object that runs dispatch.
inline void setLegacyMethod(CorePlayer* player, Raz1Object* o, const char* name, Raz1NativeDispatch dispatch) {
    Raz1Object* f = player->raz1()->newObject();
    f->setCallHandler(dispatch);
    o->setMemberByName(name, Raz1Value::fromObject(f), 0);
}

// The object answers to `who` (its "who" member), hears its status through
// onStatus and is kept by the global object under that name.
inline Raz1Object* nameLegacyObject(CorePlayer* player, Raz1Object* o, const char* who, Raz1NativeDispatch onStatus) {
    o->setMemberString("who", who);
    setLegacyMethod(player, o, "onStatus", onStatus);
    player->raz1()->currentGlobalObject()->setMemberByName(who, Raz1Value::fromObject(o), 0);
    return o;
}

// A NetConnection of the global class, named so, connected to the URL
// (to null for an empty one).
inline Raz1Object* connectNamedLegacyConnection(CorePlayer* player, const char* who, const std::string& url,
                                                Raz1NativeDispatch onStatus) {
    Raz1Value made = Raz1Geometry::constructGlobalClass(player, "NetConnection", 0, nullptr);
    Raz1Object* nc = nameLegacyObject(player, made.object(), who, onStatus);
    callLegacyNative(player, 2100, 0, made, {url.empty() ? Raz1Value::null() : player->raz1()->newString(url.c_str())});
    return nc;
}

// The lines of the running test's host, for the legacy handlers it sets
// (plain functions) to write into.
inline std::vector<std::string>* legacyHeard = nullptr;

// A test host whose legacy work runs as the main movie's content.
template <class Host>
class LegacyContentHost : public Host {
protected:
    void SetUp() override {
        Host::SetUp();
        player = this->host->player();
        context = player->contentContexts().rootContext();
        ASSERT_NE(context, nullptr);
        legacyHeard = &lines;
    }
    void TearDown() override {
        Host::TearDown();
        legacyHeard = nullptr;
    }
    template <class Work>
    void legacy(Work&& work) {
        ASSERT_TRUE(runAsLegacyContent(player, context, work));
    }

    CorePlayer* player = nullptr;
    SecurityContext* context = nullptr;
    // What the legacy objects' handlers heard.
    std::vector<std::string> lines;
};

// A legacy content host whose objects answer to names and hear their
// status through OnStatus.
template <class Host, Raz1NativeDispatch OnStatus>
class LegacyNamedObjectsHost : public LegacyContentHost<Host> {
protected:
    // The object answers to `who` and is kept by the global object.
    Raz1Object* named(Raz1Object* o, const char* who) { return nameLegacyObject(this->player, o, who, OnStatus); }
    Raz1Object* connect(const char* who, const std::string& url) {
        Raz1Object* nc = nullptr;
        this->legacy([&] { nc = connectNamedLegacyConnection(this->player, who, url, OnStatus); });
        return nc;
    }
};

}  // namespace tuvo::testing
