// Legacy objects: stores and lookups (with the case folding of SWF 6 and
// older content), growth and the name index, arrays, attributes, the
// prototype chain and its limit, event bits and iteration.
#include <string>
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1NameIndex.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

// Each test runs its body through inPlayer and works on objects made by the player's legacy state.
// Members are written on the object itself and read back two ways: directly, with findMember or
// getElement, or with the state's getMember, which also walks the prototype chain and applies the
// rules of the content version in force. A TargetScope or Raz1FrameScope in a nested block sets
// that version, and the earlier rule returns when the block ends. The state's abortActions flag is
// not tied to a scope, so the test that raises it clears it again.
class LegacyObjects : public LegacyPlayer {};

TEST_F(LegacyObjects, NamesFoldCaseForOldContentOnly) {
    inPlayer([&] {
        {
            TargetScope scope(player, nullptr, 6);
            Raz1Object* o = player->raz1()->newObject();
            o->setMember(name("Foo"), Raz1Value::fromSmallInt(1), 0);
            o->setMember(name("foo"), Raz1Value::fromSmallInt(2), 0);
            // The second store found "Foo" under its other spelling and wrote over it, hence one
            // member holding 2 rather than two members.
            EXPECT_EQ(o->count(), 1u);
            Raz1Value v;
            ASSERT_TRUE(player->raz1()->getMember(o, name("FOO"), &v, 0, nullptr));
            EXPECT_EQ(v.integerValue(), 2);
            // No case rule is passed here: the lookup takes it from the scope, so the same call
            // with the same name finds nothing under version 7 below.
            EXPECT_NE(o->findMemberDefaultCase(name("FOO")), nullptr);
            // The names are two interned strings with one folded link.
            EXPECT_EQ(name("Foo").string()->folded(), name("foo").string()->folded());
        }
        {
            // Below SWF 6 the string table itself ignores case.
            TargetScope five(player, nullptr, 5);
            EXPECT_EQ(name("ABC").string(), name("abc").string());
        }
        {
            TargetScope scope(player, nullptr, 7);
            Raz1Object* o = player->raz1()->newObject();
            o->setMember(name("Foo"), Raz1Value::fromSmallInt(1), 0);
            o->setMember(name("foo"), Raz1Value::fromSmallInt(2), 0);
            // From version 7 on the two spellings are separate members, each with its own value,
            // and a third spelling matches neither.
            EXPECT_EQ(o->count(), 2u);
            Raz1Value v;
            ASSERT_TRUE(player->raz1()->getMember(o, name("Foo"), &v, 0, nullptr));
            EXPECT_EQ(v.integerValue(), 1);
            EXPECT_FALSE(player->raz1()->getMember(o, name("FOO"), &v, 0, nullptr));
            EXPECT_EQ(o->findMemberDefaultCase(name("FOO")), nullptr);
            EXPECT_NE(o->findMemberDefaultCase(name("foo")), nullptr);
            EXPECT_NE(name("Abc").string(), name("abc").string());
            // This compares pointers, not text: the folded form of "Abc" is the very string
            // interned as "abc", even where the two names count as different.
            EXPECT_EQ(name("Abc").string()->folded(), name("abc").string());
        }
        // After the scope the root movie's rule (51) applies again.
        EXPECT_TRUE(player->raz1()->usesModernRules());
    });
}

TEST_F(LegacyObjects, GrowthBuildsTheNameIndex) {
    inPlayer([&] {
        Raz1Object* o = player->raz1()->newObject();
        // A new object has room for four properties and no index; later checks in this test depend
        // on growth starting from here.
        EXPECT_EQ(o->capacity(), 4u);
        EXPECT_EQ(o->nameIndex(), nullptr);
        const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
        for (int i = 0; i < 11; ++i) {
            o->setMember(name(names[i]), Raz1Value::fromSmallInt(i), 0);
            if (i == 8) {
                EXPECT_NE(o->nameIndex(), nullptr) << "the ninth property makes the index";
            }
        }
        ASSERT_NE(o->nameIndex(), nullptr);
        EXPECT_EQ(o->nameIndex()->capacity(), 16u);
        // Both deletions fall in the middle of the array (values 2 and 3), so the lookups below
        // have to pass holes and still give the later names their own values, "e" giving 4 and "k"
        // giving 10.
        o->deleteMember(name("c"));
        o->deleteMember(name("d"));
        for (int i = 0; i < 11; ++i) {
            Raz1Value v;
            bool found = player->raz1()->getMember(o, name(names[i]), &v, 0, nullptr);
            EXPECT_EQ(found, i != 2 && i != 3) << names[i];
            if (found) {
                EXPECT_EQ(v.integerValue(), i);
            }
        }
        // The holes go with the next growth, and lookups stay right.
        for (int i = 0; i < 8; ++i)
            o->setMember(name(("x" + std::to_string(i)).c_str()), Raz1Value::fromSmallInt(100 + i), 0);
        // There are now 11 - 2 + 8 = 17 live members. "k" was stored behind the two holes, so its
        // place changes when they are closed; an index still pointing at the old place would miss
        // it or answer with another member's value.
        Raz1Value v;
        ASSERT_TRUE(player->raz1()->getMember(o, name("k"), &v, 0, nullptr));
        EXPECT_EQ(v.integerValue(), 10);
        ASSERT_TRUE(player->raz1()->getMember(o, name("x7"), &v, 0, nullptr));
        EXPECT_EQ(v.integerValue(), 107);
    });
}

TEST_F(LegacyObjects, ArraysKeepTheirLength) {
    inPlayer([&] {
        Raz1Object* a = player->raz1()->newArray();
        a->setMember(name("0"), Raz1Value::fromSmallInt(10), 0);
        a->setMember(name("1"), Raz1Value::fromSmallInt(11), 0);
        EXPECT_EQ(a->getLength(), 2);
        // Storing past the end sets the length to the index plus one, 5 + 1 = 6, although elements
        // 2 to 4 were never stored.
        a->setMember(name("5"), Raz1Value::fromSmallInt(15), 0);
        EXPECT_EQ(a->getLength(), 6);
        // Writing a smaller length deletes the elements beyond it: 1 and 5 are gone as members,
        // not just out of range, while element 0 stays.
        a->setMember(name("length"), Raz1Value::fromSmallInt(1), 0);
        EXPECT_EQ(a->getLength(), 1);
        Raz1Value v;
        EXPECT_FALSE(a->getElement(1, &v));
        EXPECT_EQ(a->findMember(name("5"), NameCase::Sensitive), nullptr);
        EXPECT_TRUE(a->getElement(0, &v));
        // Shifts.
        Raz1Object* b = player->raz1()->newArray();
        // The values equal their indices, so after a shift a value tells which element moved
        // there.
        for (int i = 0; i < 5; ++i)
            b->push(Raz1Value::fromSmallInt(i), 0);
        // A negative count drops elements at the front: 0 1 2 3 4 becomes 2 3 4. The old member
        // names past the new end must go too, which the lookup of "3" checks.
        b->shiftElements(-2);
        EXPECT_EQ(b->getLength(), 3);
        ASSERT_TRUE(b->getElement(0, &v));
        EXPECT_EQ(v.integerValue(), 2);
        EXPECT_EQ(b->findMember(name("3"), NameCase::Sensitive), nullptr);
        // A positive count opens places at the front, 3 + 2 = 5 in all. The opened elements exist
        // and read as undefined, so getElement still returns true for index 0, and the value 2
        // moves to index 2.
        b->shiftElements(2);
        EXPECT_EQ(b->getLength(), 5);
        ASSERT_TRUE(b->getElement(0, &v));
        EXPECT_TRUE(v.isUndefined());
        ASSERT_TRUE(b->getElement(2, &v));
        EXPECT_EQ(v.integerValue(), 2);
        // push on a plain object sets its length; pop on an empty one does
        // nothing.
        Raz1Object* o = player->raz1()->newObject();
        o->setMember(name("length"), Raz1Value::fromSmallInt(3), 0);
        // The length is an ordinary member of this object, and push trusts it: 7 goes under the
        // name "3" and the length becomes 4, though 0 to 2 do not exist.
        o->push(Raz1Value::fromSmallInt(7), 0);
        EXPECT_EQ(o->getLength(), 4);
        EXPECT_NE(o->findMember(name("3"), NameCase::Sensitive), nullptr);
        Raz1Object* empty = player->raz1()->newObject();
        EXPECT_FALSE(empty->pop(&v));
    });
}

TEST_F(LegacyObjects, Attributes) {
    inPlayer([&] {
        Raz1Object* o = player->raz1()->newObject();
        o->setMember(name("fixed"), Raz1Value::fromSmallInt(1), kRaz1ReadOnly | kRaz1DontDelete);
        // A refused store answers null and leaves the old value 1, so callers have to expect null
        // from setMember.
        EXPECT_EQ(o->setMember(name("fixed"), Raz1Value::fromSmallInt(2), 0), nullptr);
        Raz1Property* p = o->findMember(name("fixed"), NameCase::Sensitive);
        EXPECT_EQ(p->value().integerValue(), 1);
        // The force flag gets past read-only for this one store. It is a request, not an
        // attribute, and must not stay on the property, or later stores would pass as well.
        p = o->setMember(name("fixed"), Raz1Value::fromSmallInt(3), kRaz1ForceWrite);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->value().integerValue(), 3);
        EXPECT_FALSE(p->attributes() & kRaz1ForceWrite);
        // The forced store named only the force flag, yet the property still refuses deletion: its
        // own protection outlives the store.
        EXPECT_FALSE(o->deleteMember(name("fixed")));
        EXPECT_NE(o->findMember(name("fixed"), NameCase::Sensitive), nullptr);
        // Event bits follow the handler names (case ignored).
        o->setMember(name("onEnterFrame"), Raz1Value::fromSmallInt(0), 0);
        // The name's event index is 1, so its bit is 1 << 1 = 2. The value stored is the number 0,
        // which shows that the bit depends on the name and not on a function being there.
        EXPECT_EQ(o->eventBits(), 2u);
        o->deleteMember(name("onEnterFrame"));
        EXPECT_EQ(o->eventBits(), 0u);
        // Case is ignored here even though the root movie's modern rules are in force; a name that
        // is no event gives -1.
        EXPECT_EQ(player->raz1()->eventIndexOf(name("onenterframe")), 1);
        EXPECT_EQ(player->raz1()->eventIndexOf(name("onLoadInit")), -1);
        // The fixed names answer their place in the table, in its order.
        EXPECT_EQ(player->raz1()->builtinNameIndex(name("")), kNameEmpty);
        EXPECT_EQ(player->raz1()->builtinNameIndex(name("prototype")), kNamePrototype);
        EXPECT_EQ(player->raz1()->builtinNameIndex(name("$version")), kNameVersion);
        EXPECT_EQ(player->raz1()->builtinNameIndex(player->raz1()->fixedName(kNameListeners)), kNameListeners);
        // Event handler names are not in the fixed name table, and a value that is not a string
        // answers -1 as well.
        EXPECT_EQ(player->raz1()->builtinNameIndex(name("onEnterFrame")), -1);
        EXPECT_EQ(player->raz1()->builtinNameIndex(Raz1Value::fromSmallInt(3)), -1);
    });
}

TEST_F(LegacyObjects, PrototypeVisibilityByVersion) {
    inPlayer([&] {
        Raz1Object* proto = player->raz1()->newObject();
        proto->setMember(name("inherited"), Raz1Value::fromSmallInt(5), 0);
        Raz1Object* o = player->raz1()->newObject();
        o->setProto(Raz1Value::fromObject(proto), 0);
        // The prototype link is kept as a member named "__proto__", so it takes attributes like
        // other members and they decide which versions see it.
        o->findMember(name("__proto__"), NameCase::Sensitive)->addAttributes(player->collector(), kRaz1HiddenIn7);
        {
            TargetScope seven(player, nullptr, 7);
            // Hiding the link makes the object look as if it had no prototype, though the member
            // is still there, as version 8 shows next.
            EXPECT_EQ(o->getProto(), nullptr);
        }
        {
            TargetScope eight(player, nullptr, 8);
            EXPECT_EQ(o->getProto(), proto);
        }
        Raz1Value v;
        // Outside both scopes the link is visible again, so the lookup goes on from the object to
        // its prototype and finds 5.
        EXPECT_TRUE(player->raz1()->getMember(o, name("inherited"), &v, 0, nullptr));
        EXPECT_EQ(v.integerValue(), 5);
        // Members a frame of SWF 5 sees but SWF 6 does not.
        o->setMember(name("old"), Raz1Value::fromSmallInt(1), 0);
        o->findMember(name("old"), NameCase::Sensitive)->addAttributes(player->collector(), kRaz1Unassigned);
        {
            // The version comes from a frame here, not from a target as above, and the same member
            // is found or not by that alone.
            Raz1FrameScope five(player, 5);
            EXPECT_TRUE(player->raz1()->getMember(o, name("old"), &v, 0, nullptr));
        }
        {
            Raz1FrameScope six(player, 6);
            EXPECT_FALSE(player->raz1()->getMember(o, name("old"), &v, 0, nullptr));
        }
    });
}

// Walks along prototype chains stop after 256 steps and stop the current
// legacy work.
TEST_F(LegacyObjects, PrototypeChainIsCutAt256) {
    inPlayer([&] {
        // Builds a chain of the given number of objects, the base included, and returns its top.
        // Only the base holds "deep", so a lookup from the top has to visit the whole chain.
        auto chain = [&](int length) {
            Raz1Object* base = player->raz1()->newObject();
            base->setMember(name("deep"), Raz1Value::fromSmallInt(42), 0);
            Raz1Object* top = base;
            for (int i = 1; i < length; ++i) {
                Raz1Object* next = player->raz1()->newObject();
                next->setProto(Raz1Value::fromObject(top), 0);
                top = next;
            }
            return top;
        };
        Raz1Value v;
        // With 256 objects the base is the last one the walk may visit: the member is found and no
        // abort is raised.
        Raz1Object* within = chain(256);
        EXPECT_TRUE(player->raz1()->getMember(within, name("deep"), &v, 0, nullptr));
        EXPECT_FALSE(player->raz1()->abortActions);
        // Here "deep" lies 44 objects past the limit. The lookup reports it as not found, and only
        // the abort flag tells this from a member that does not exist.
        Raz1Object* beyond = chain(300);
        EXPECT_FALSE(player->raz1()->getMember(beyond, name("deep"), &v, 0, nullptr));
        EXPECT_TRUE(player->raz1()->abortActions);
        // The flag stays up until someone clears it; left set, it would satisfy the check after
        // the cycle whatever that lookup did.
        player->raz1()->abortActions = false;
        // A cycle ends the same way instead of walking forever.
        Raz1Object* a = player->raz1()->newObject();
        Raz1Object* b = player->raz1()->newObject();
        a->setProto(Raz1Value::fromObject(b), 0);
        b->setProto(Raz1Value::fromObject(a), 0);
        EXPECT_FALSE(player->raz1()->getMember(a, name("missing"), &v, 0, nullptr));
        EXPECT_TRUE(player->raz1()->abortActions);
        player->raz1()->abortActions = false;
    });
}

TEST_F(LegacyObjects, IteratorStopsWhenTheArrayMoves) {
    inPlayer([&] {
        Raz1Object* o = player->raz1()->newObject();
        o->setMember(name("a"), Raz1Value::fromSmallInt(1), 0);
        o->setMember(name("b"), Raz1Value::fromSmallInt(2), kRaz1DontEnum);
        Raz1PropertyIterator it;
        it.init(o, Raz1PropertyIterator::Direction::Forwards);
        Raz1Property* first = it.next();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(text(first->nameValue()), "a");
        // Two members and ten more do not fit the four places the object started with, so the
        // property array is replaced while the iterator is still set on the old one. The next step
        // must then end the walk rather than read the old array.
        for (int i = 0; i < 10; ++i)
            o->setMember(name(("n" + std::to_string(i)).c_str()), Raz1Value::fromSmallInt(i), 0);
        EXPECT_EQ(it.next(), nullptr);
        // A new init picks up the current array; walking backwards starts at the member added
        // last.
        it.init(o, Raz1PropertyIterator::Direction::Backwards);
        Raz1Property* last = it.next();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(text(last->nameValue()), "n9");
        // A null object is allowed and gives a walk with no members.
        it.init(nullptr, Raz1PropertyIterator::Direction::Forwards);
        EXPECT_EQ(it.next(), nullptr);
    });
}

// An object's property array is found by the collector through the
// object: its members survive full collections while the object lives.
TEST_F(LegacyObjects, PropertiesSurviveCollections) {
    inPlayer([&] {
        Raz1Object* kept = player->raz1()->newObject();
        // Nothing but locals of this function refers to the object, and the reads at the end go
        // through this value.
        Raz1Value held = Raz1Value::fromObject(kept);
        for (int i = 0; i < 20; ++i)
            kept->setMember(name(("m" + std::to_string(i)).c_str()), Raz1Value::fromSmallInt(i), 0);
        // Had a collection freed the property array, the 2000 new objects of the round would be
        // likely to take its memory and write -1 there, and the last loop would not read 0 to 19.
        for (int round = 0; round < 3; ++round) {
            player->collector()->collect();
            // New objects take whatever memory the collection freed.
            for (int j = 0; j < 2000; ++j) {
                Raz1Object* o = player->raz1()->newObject();
                o->setMember(name("x"), Raz1Value::fromSmallInt(-1), 0);
            }
        }
        for (int i = 0; i < 20; ++i) {
            Raz1Value v;
            ASSERT_TRUE(
                player->raz1()->getMember(held.object(), name(("m" + std::to_string(i)).c_str()), &v, 0, nullptr))
                << i;
            EXPECT_EQ(player->raz1()->toNumber(v), i);
        }
    });
}

}  // namespace
}  // namespace tuvo
