// A legacy broadcast hands its listeners only what the broadcasting
// content could reach: a clip that left the stage and an object of another
// domain's content arrive as null, other values as they are; the broadcastAnswer is
// true only for a listener's boolean true. Content of SWF 5 and before
// knew no domain boundaries, so an object of such content passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/base/ParsedURL.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/Timeline.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// Points at the running fixture's lines from SetUp to TearDown. The native handler is a plain
// function and can't capture the fixture, and it writes through this pointer unchecked, so no
// broadcast may run outside that span.
std::vector<std::string>* broadcastHeard = nullptr;
// The listener's answer to the next broadcast; SetUp puts it back to undefined so that one test's
// answer doesn't reach another.
Raz1Value broadcastAnswer;

// Reduces a value to one word so that a whole broadcast compares as one string. Numbers lose their
// fraction; strings and booleans both read as "other".
std::string describeArgument(Raz1Value v) {
    if (v.isNull())
        return "null";
    if (v.isUndefined())
        return "undefined";
    if (v.isClip())
        return "clip";
    if (v.isObject())
        return "object";
    if (v.isNumber())
        return std::to_string(int(v.numberValue()));
    return "other";
}

// The broadcaster's "broadcastMessage": what it was handed, in order.
void recordBroadcast(Raz1NativeCall& call) {
    std::string line;
    for (int32_t i = 0; i < call.argc; ++i) {
        if (i)
            line += " ";
        // Only a string in first place is written as "name"; anything else there is described by
        // its kind, so a message name that got lost shows in the line.
        line += i == 0 && call.args[0].isString() ? "name" : describeArgument(call.args[i]);
    }
    broadcastHeard->push_back(line);
    call.result = broadcastAnswer;
}

// The box is on the stage after the load and gone after one advance, which gives the same clip
// value both states.
const char kBroadcastMovie[] = R"(movie width=100 height=100 rate=24 version=8
sprite clip
  frame
end
frame
  place clip depth=1 name=box
frame
  remove depth=1
)";

class LegacyBroadcast : public ::testing::Test {
protected:
    void SetUp() override {
        broadcastHeard = &lines;
        broadcastAnswer = Raz1Value::undefined();
        p.useLegacyContext(8);
        p.load(test::compileDescription(kBroadcastMovie));
    }
    void TearDown() override { broadcastHeard = nullptr; }

    Raz1Object* broadcaster() {
        Raz1Object* b = p.player->raz1()->newObject();
        Raz1Object* f = p.player->raz1()->newObject();
        f->setCallHandler(recordBroadcast);
        b->setMemberByName("broadcastMessage", Raz1Value::fromObject(f), 0);
        return b;
    }
    // Neither host is the one.example.org of the running content, so whether an object passes
    // depends on the version of its content and not on a shared host.
    SecurityContext* remote(int version) {
        return p.legacyContext(version >= 6 ? "http://remote.example.org/a.swf" : "http://old.example.org/a.swf",
                               version);
    }

    MoviePlayer p;
    std::vector<std::string> lines;
};

TEST_F(LegacyBroadcast, ArgumentsTheContentMayNotReachArriveAsNull) {
    SecurityContext* mine = p.legacyContext("http://one.example.org/a.swf", 8);
    SecurityContext* other = remote(8);
    SecurityContext* old = remote(5);
    Raz1Value box;
    p.enter([&] {
        DisplayNode* node = p.root()->node->childNamed("box");
        ASSERT_NE(node, nullptr);
        Raz1Object* clip = node->timeline->raz1Object();
        // Keeps the clip's target reference, so the same value can be broadcast again once the
        // clip has been removed.
        box = Raz1Value::fromClip(clip->targetRef());
    });
    auto broadcast = [&] {
        p.enter([&] {
            SecurityContextScope running(p.player, mine);
            Raz1Object* foreign = p.player->raz1()->newObject();
            foreign->setSecurityContext(other);
            Raz1Object* ofOldContent = p.player->raz1()->newObject();
            ofOldContent->setSecurityContext(old);
            Raz1Object* own = p.player->raz1()->newObject();
            own->setSecurityContext(mine);
            // One argument for each rule: a clip, an object of another domain, one of version 5
            // content, the content's own object and a plain number.
            Raz1Value args[] = {box, Raz1Value::fromObject(foreign), Raz1Value::fromObject(ofOldContent),
                                Raz1Value::fromObject(own), p.player->raz1()->newNumber(7)};
            size_t depth = p.player->raz1()->valueStack.size();
            EXPECT_FALSE(p.player->raz1()->broadcastMessageByName(broadcaster(), "onThing", 5, args));
            EXPECT_EQ(p.player->raz1()->valueStack.size(), depth) << "the stack is left as it was";
        });
    };
    broadcast();
    p.advance();  // the clip leaves the stage
    broadcast();
    // The message name comes first, so the box is the second word: "clip" before the advance,
    // "null" after it. The other domain's object is null both times.
    EXPECT_EQ(lines, (std::vector<std::string>{"name clip null object object 7", "name null null object object 7"}));
}

TEST_F(LegacyBroadcast, OnlyTheBooleanTrueAnswersTrue) {
    struct Case {
        const char* what;
        bool expected;
    };
    // The number 1 and the text "true" would pass a loose truth test; expecting false for both
    // shows that the answer isn't converted.
    const Case cases[] = {{"true", true}, {"false", false}, {"1", false}, {"string", false}, {"none", false}};
    for (const Case& c : cases) {
        p.enter([&] {
            std::string w = c.what;
            broadcastAnswer = w == "true"     ? Raz1Value::fromBool(true)
                              : w == "false"  ? Raz1Value::fromBool(false)
                              : w == "1"      ? p.player->raz1()->newNumber(1)
                              : w == "string" ? p.player->raz1()->newString("true")
                                              : Raz1Value::undefined();
            EXPECT_EQ(p.player->raz1()->broadcastMessageByName(broadcaster(), "onThing", 0, nullptr), c.expected) << w;
        });
    }
    broadcastAnswer = Raz1Value::undefined();
    // Without a broadcastMessage member nothing is called.
    p.enter([&] {
        EXPECT_FALSE(p.player->raz1()->broadcastMessageByName(p.player->raz1()->newObject(), "onThing", 0, nullptr));
    });
    // The five cases left one line each; the object without the member added none.
    EXPECT_EQ(lines.size(), 5u);
}

}  // namespace
}  // namespace tuvo
