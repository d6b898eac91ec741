// The core's collected types under incremental marking, reaps and full
// collections with the collector's heap verification on: every store goes
// through a barrier, so no black object may point to a white one, and
// everything reachable survives.
#include <map>
#include <random>

#include "vm/core/MultinameHashtable.h"
#include "vm/core/Namespace.h"
#include "vm/core/ValueHashtable.h"
#include "vm/core/tests/CoreTestSupport.h"
#include "vm/gc/tests/SanitizedBuild.h"

namespace tuvo::test {
namespace {

class CoreStress : public CoreTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    GCConfig gcConfig() override {
        GCConfig c;
        c.initialBlocks = 8;
        c.mode = GetParam();
        return c;
    }
};

std::string textOf(const String* s) {
    std::string out;
    for (int32_t i = 0; i < s->length(); i++)
        out.push_back(static_cast<char>(s->charAt(i)));
    return out;
}

TEST_P(CoreStress, ReachableValuesSurviveAndVerificationHolds) {
    gc->setVerification(true);
    std::mt19937 rng(GetParam() * 7919u);
    auto random = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    // Everything reachable hangs off one table held by a root.
    ValueTable* values = ValueTable::create(gc, 4);
    MultinameBindingTable* names = MultinameBindingTable::create(gc, 4);
    void* rootWords[2] = {values, names};
    auto* root = new RootRegion(gc, rootWords, sizeof rootWords);
    std::map<int32_t, std::string> expected;
    std::vector<String*> nameStrings;
    Namespace* ns = keep(Namespace::create(gc, kUndefinedValue, keep(latin1("urn:stress")), kNamespacePublic, 0));
    for (int i = 0; i < 64; i++) {
        String* n = keep(String::createLatin1(core.get(), ("name" + std::to_string(i)).c_str(), -1, WidthRequest::Force16Bit));
        n->setInterned();
        nameStrings.push_back(n);
    }
    // Greedy mode collects at every allocation: fewer operations, and fewer
    // again under the sanitizers, where each verified collection costs tens
    // of times more.
    const int operations = GetParam() == 2 ? (kSanitizedBuild ? 400 : 2000) : 6000;
    for (int op = 0; op < operations; op++) {
        int32_t key = static_cast<int32_t>(random(200));
        uint32_t r = random(100);
        if (r < 40) {
            // A string grown from the one stored under key (in place when it
            // ends its buffer), or a fresh one.
            ScriptValue old = values->get(intToValue(key));
            String* s = isStringValue(old) ? stringOf(old) : latin1("v" + std::to_string(key) + ":");
            std::string piece(1 + random(5), static_cast<char>('a' + random(26)));
            String* grown = String::concatStrings(core.get(), s, latin1(piece));
            values->add(intToValue(key), grown->toValue(), nullptr);
            expected[key] = (isStringValue(old) ? expected[key] : "v" + std::to_string(key) + ":") + piece;
        } else if (r < 55) {
            ScriptValue old = values->get(intToValue(key));
            if (isStringValue(old) && stringOf(old)->length() > 4) {
                String* s = stringOf(old);
                int32_t start = static_cast<int32_t>(random(static_cast<uint32_t>(s->length()) / 2));
                String* sub = s->substring(core.get(), start, s->length());
                values->add(intToValue(key), sub->toValue(), nullptr);
                expected[key] = expected[key].substr(static_cast<size_t>(start));
            }
        } else if (r < 65) {
            values->remove(intToValue(key));
            expected.erase(key);
        } else if (r < 75) {
            names->put(nameStrings[random(64)], ns, 8 * random(1000) + 1);
        } else if (r < 88) {
            for (int j = 0; j < 10; j++)
                latin1("garbage that pays for collection work " + std::to_string(j));
        } else if (r < 95) {
            if (gc->isMarking() && !gc->isCollecting())
                gc->incrementalMarkStep();
            else
                gc->collectionWork();
        } else if (r < 98) {
            gc->zct().reap(random(2) == 0 ? StackScan::Conservative : StackScan::Skip);
        } else {
            gc->collect(random(2) == 0 ? StackScan::Conservative : StackScan::Skip, HeapShrink::Allowed);
        }
    }
    gc->collect();
    for (const auto& [key, text] : expected) {
        ScriptValue v = values->get(intToValue(key));
        ASSERT_TRUE(isStringValue(v)) << key;
        ASSERT_EQ(textOf(stringOf(v)), text) << key;
    }
    EXPECT_EQ(values->table.count() >= expected.size(), true);
    EXPECT_EQ(gc->verificationFailures(), 0u);
    delete root;
}

INSTANTIATE_TEST_SUITE_P(Modes, CoreStress, ::testing::Values(2u, 3u, 4u), [](const auto& info) {
    return info.param == 2 ? "greedy" : info.param == 3 ? "incremental" : "nonincremental";
});

}  // namespace
}  // namespace tuvo::test
