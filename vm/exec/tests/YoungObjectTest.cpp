// New script objects whose slots go uncounted until they escape: random
// object graphs built through the slot stores, held by a stack-like root
// and by a counted root object, overwritten and dropped, checked against a
// model after every reap and collection. Run with the heap's switch on and
// off (the old, fully counted path).
#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "vm/exec/CompiledSites.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/exec/tests/ObjectModelTestSupport.h"
#include "vm/gc/GCAllocators.h"
#include "vm/gc/GCBlock.h"
#include "vm/gc/GCObserver.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/RootRegion.h"

namespace tuvo::test {
namespace {

// The heap's switches: every object counted; new script objects young on
// the table; and plain ones made in young blocks besides.
enum class Mode { Counted, Young, YoungBlocks };

class YoungObjectTest : public ObjectModelTest, public ::testing::WithParamInterface<Mode> {
protected:
    GCConfig gcConfig() override {
        GCConfig c;
        c.youngObjects = GetParam() != Mode::Counted ? 1 : 0;
        c.youngBlocks = GetParam() == Mode::YoungBlocks ? 1 : 0;
        return c;
    }
    bool young() const { return GetParam() != Mode::Counted; }
    // A counted (and so old) plain object whose index 0 holds text.
    ScriptObject* countedRootHolding(String* text) {
        ScriptObject* root =
            hold(ScriptObject::create(toplevel->objectInstanceTable(), toplevel->objectPrototype(), 4));
        root->incrementRef();
        root->setIndexProperty(0, stringToValue(text));
        return root;
    }
    HeapConfig heapConfig() override {
        HeapConfig c = HeapScope::defaults();
        c.eagerSweep = 1;  // a collection frees what it finds dead at once
        return c;
    }
};

// Slot 0 ("a") is untyped, slot 1 ("b") holds a Node; Node is dynamic.
struct NodeClass {
    ClassClosure* cls = nullptr;
    uint32_t typedOffset = 0;
};

// What the model knows of one object.
struct Modelled {
    ScriptObject* object = nullptr;
    int a = -2;        // object index in the untyped slot, -1 for null, -2 while undefined
    int text = -1;     // the number whose text the untyped slot holds, or -1
    int b = -1;        // object index in the typed slot, or -1
    bool freed = false;
    ScriptValue initialA = 0;  // the untyped slot's word before any store
};

class Graph {
    // Notes every model object the moment a reap or a sweep frees it (the
    // table's own reaps, between the checks, free too; the memory may then
    // hold a newer object).
    struct Watcher : GCObserver {
        Watcher(GC* g, Graph* graph) : GCObserver(g), graph(graph) { watchesReapedObjects = true; }
        void reapedObject(void* object) override { graph->noteFreed(object); }
        void presweep() override {
            for (auto it = graph->byAddress_.begin(); it != graph->byAddress_.end();) {
                if ((gcBitsOf(it->first) & GCBitMarked) == 0) {
                    graph->objects_[size_t(it->second)].freed = true;
                    it = graph->byAddress_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        Graph* graph;
    };

public:
    static constexpr int kLocals = 24;
    static constexpr int kRootKeys = 8;

    Graph(ObjectModelTest* t, ExecCore* c, GC* g, NodeClass n, uint32_t seed)
        : test_(t), core_(c), gc_(g), node_(n), random_(seed), stack_(g, locals_, sizeof locals_), watcher_(g, this) {
        ScriptValue args[1] = {node_.cls->toValue()};
        root_ = objectOf(node_.cls->construct(0, args));
        root_->incrementRef();  // counted (and so old) from here on
        rootWord_[0] = root_;   // and marked from a root region
        rootKeys_.assign(kRootKeys, -1);
        for (int& l : localIndex_)
            l = -1;
    }
    ~Graph() {
        for (int k = 0; k < kRootKeys; ++k)
            root_->setIndexProperty(uint32_t(k), kNullObject);
        root_->decrementRef();
    }

    // One random step; `withCollections` lets steps run the mark-sweep
    // collector (whose sweep leaves counts of survivors above their exact
    // value, so the count check is off then).
    void step(bool withCollections) {
        int r = pick(1000);
        if (r < 300)
            makeObject();
        else if (r < 600)
            link();
        else if (r < 680)
            storeIntoRoot();
        else if (r < 800)
            setLocal(pick(kLocals), -1);
        else if (r < 900)
            load();
        else if (r < 950)
            storeText();
        else if (r < 975) {
            reap();
            check(!withCollections);
        } else if (withCollections && r < 985) {
            gc_->collect(StackScan::Skip, HeapShrink::Keep);
            reap();
            check(false);
            checkNoGarbage();
        } else if (withCollections) {
            gc_->collectionWork();
        }
    }
    void finish(bool exactCounts) {
        reap();
        check(exactCounts);
        if (!exactCounts) {
            gc_->collect(StackScan::Skip, HeapShrink::Keep);
            reap();
            check(false);
            checkNoGarbage();
        }
    }
    uint32_t objectsMade() const { return uint32_t(objects_.size()); }

private:
    int pick(int n) { return int(random_() % uint32_t(n)); }
    int randomLocalObject() {
        int l = pick(kLocals);
        return localIndex_[l];
    }
    ScriptObject* at(int i) { return i < 0 ? nullptr : objects_[size_t(i)].object; }
    ScriptValue valueOf(int i) { return i < 0 ? kNullObject : at(i)->toValue(); }
    void setLocal(int l, int i) {
        localIndex_[l] = i;
        locals_[l] = at(i);
    }

    void makeObject() {
        ScriptValue args[1] = {node_.cls->toValue()};
        ScriptObject* o = objectOf(node_.cls->construct(0, args));
        byAddress_[o] = int(objects_.size());
        objects_.push_back({o});
        objects_.back().initialA = o->getSlotValue(0);
        setLocal(pick(kLocals), int(objects_.size() - 1));
    }
    // container.slot = value, through the interpreter's store or the
    // compiled one.
    void link() {
        int c = randomLocalObject();
        if (c < 0)
            return;
        int v = pick(8) == 0 ? -1 : (pick(6) == 0 ? c : randomLocalObject());
        Modelled& m = objects_[size_t(c)];
        switch (pick(3)) {
        case 0:
            m.object->setSlotValue(0, valueOf(v));
            m.a = v;
            m.text = -1;
            break;
        case 1:
            m.object->setSlotValue(1, valueOf(v));
            m.b = v;
            break;
        default:
            aotStoreObjectSlot(nullptr, reinterpret_cast<char*>(m.object), node_.typedOffset, valueOf(v));
            m.b = v;
            break;
        }
    }
    void storeText() {
        int c = randomLocalObject();
        if (c < 0)
            return;
        int n = pick(100000);
        objects_[size_t(c)].object->setSlotValue(0, stringToValue(core_->intToString(n)));
        objects_[size_t(c)].a = -1;
        objects_[size_t(c)].text = n;
    }
    void storeIntoRoot() {
        int k = pick(kRootKeys);
        int v = pick(5) == 0 ? -1 : randomLocalObject();
        root_->setIndexProperty(uint32_t(k), valueOf(v));
        rootKeys_[size_t(k)] = v;
    }
    // local = local.a or local.b
    void load() {
        int c = randomLocalObject();
        if (c < 0)
            return;
        const Modelled& m = objects_[size_t(c)];
        setLocal(pick(kLocals), std::max(pick(2) ? m.a : m.b, -1));
    }

    void reap() {
        gc_->zct().reap(StackScan::Skip);
    }

    std::vector<bool> reachable() {
        std::vector<bool> seen(objects_.size(), false);
        std::vector<int> work;
        auto add = [&](int i) {
            if (i >= 0 && !seen[size_t(i)]) {
                seen[size_t(i)] = true;
                work.push_back(i);
            }
        };
        for (int l : localIndex_)
            add(l);
        for (int k : rootKeys_)
            add(k);
        while (!work.empty()) {
            int i = work.back();
            work.pop_back();
            add(std::max(objects_[size_t(i)].a, -1));
            add(objects_[size_t(i)].b);
        }
        return seen;
    }

    // Every reachable object is alive with the contents the model gave it.
    // With exact counts: every object still there is reachable, counted or
    // listed (a reap leaves nothing else), and its count is the number of
    // references that count it.
    void check(bool exactCounts) {
        std::vector<bool> live = reachable();
        for (size_t i = 0; i < objects_.size(); ++i) {
            Modelled& m = objects_[i];
            if (!live[i])
                continue;
            ASSERT_FALSE(m.freed) << "a reachable object was freed: " << i;
            ASSERT_NE(m.object->countWord(), 0u) << i;
            EXPECT_FALSE(m.object->isYoung()) << i;
            EXPECT_EQ(m.object->dispatchTable(), root_->dispatchTable()) << i;
            ScriptValue a = m.object->getSlotValue(0);
            if (m.text >= 0) {
                ASSERT_TRUE(isStringValue(a)) << i;
                EXPECT_EQ(utf8(stringOf(a)), std::to_string(m.text)) << i;
            } else {
                EXPECT_EQ(a, m.a == -2 ? m.initialA : valueOf(m.a)) << i;
            }
            EXPECT_EQ(m.object->getSlotValue(1), valueOf(m.b)) << i;
        }
        if (!exactCounts)
            return;
        std::vector<uint32_t> expected(objects_.size(), 0);
        for (int k : rootKeys_)
            if (k >= 0)
                expected[size_t(k)] += 1;
        for (const Modelled& m : objects_) {
            if (m.freed)
                continue;
            if (m.a >= 0)
                expected[size_t(m.a)] += 1;
            if (m.b >= 0)
                expected[size_t(m.b)] += 1;
        }
        for (size_t i = 0; i < objects_.size(); ++i) {
            const Modelled& m = objects_[i];
            if (m.freed)
                continue;
            EXPECT_EQ(m.object->refCount(), expected[i]) << "object " << i;
            // A dead object may stay listed: a stale word in a stack-like
            // root of the core pinned it.
            EXPECT_TRUE(live[i] || expected[i] > 0 || m.object->inZCT()) << "a dead object with no count outlived the reap: " << i << " word " << std::hex
                << m.object->countWord() << std::dec;
        }
    }
    // After a full collection nothing unreachable is left.
    void checkNoGarbage() {
        std::vector<bool> live = reachable();
        for (size_t i = 0; i < objects_.size(); ++i)
            EXPECT_TRUE(live[i] || objects_[i].freed) << "garbage outlived a collection: " << i;
    }

    ObjectModelTest* test_;
    ExecCore* core_;
    GC* gc_;
    NodeClass node_;
    std::mt19937 random_;
    void noteFreed(void* object) {
        auto it = byAddress_.find(object);
        if (it == byAddress_.end())
            return;
        objects_[size_t(it->second)].freed = true;
        byAddress_.erase(it);
    }

    void* locals_[kLocals] = {};
    int localIndex_[kLocals];
    StackLikeRoot stack_;
    ScriptObject* root_ = nullptr;
    void* rootWord_[1] = {};
    RootRegion rootRegion_{gc_, rootWord_, sizeof rootWord_};
    std::vector<int> rootKeys_;
    std::vector<Modelled> objects_;
    std::unordered_map<void*, int> byAddress_;
    Watcher watcher_;
};

NodeClass makeNodeClass(ObjectModelTest* t, std::unique_ptr<TestBlock>& tb, const std::function<void()>& boot,
                        const std::function<ClassClosure*(const char*)>& classNamed) {
    (void)t;
    BlockBuilder& b = tb->b;
    auto& traits = b.f.instances[kBuiltinClassCount].traits;
    traits.push_back(BlockBuilder::slot(b.qname("a"), 0, 1));
    traits.push_back(BlockBuilder::slot(b.qname("b"), b.qname("Node"), 2));
    boot();
    NodeClass n;
    n.cls = classNamed("Node");
    n.typedOffset = n.cls->instanceTraits()->bindings()->slot(1).offset();
    return n;
}

TEST_P(YoungObjectTest, RandomGraphsKeepEveryLiveObjectAndFreeTheDead) {
    auto tb = makeBlock(kBuiltinClassCount, {{"Node", "Object"}});
    NodeClass n = makeNodeClass(
        this, tb, [&] { boot(*tb); }, [&](const char* name) { return classNamed(name); });
    ASSERT_NE(n.cls, nullptr);
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        bool collections = seed % 2 == 0;
        Graph g(this, core, gc, n, seed);
        for (int i = 0; i < 6000 && !HasFatalFailure(); ++i)
            g.step(collections);
        if (HasFatalFailure())
            return;
        g.finish(!collections);
    }
}

// A long young chain escapes at once when a counted root takes its head:
// its promotion walks it without recursion. A young comb (a spine through
// the typed slot, a leaf on each spine node) pinned by a stack-like root
// comes out whole too.
TEST_P(YoungObjectTest, DeepYoungGraphsEscapeWhole) {
    auto tb = makeBlock(kBuiltinClassCount, {{"Node", "Object"}});
    NodeClass n = makeNodeClass(
        this, tb, [&] { boot(*tb); }, [&](const char* name) { return classNamed(name); });
    ScriptObject* root = hold(ScriptObject::create(toplevel->objectInstanceTable(), toplevel->objectPrototype(), 4));
    root->incrementRef();
    ScriptValue args[1] = {n.cls->toValue()};
    auto make = [&] { return objectOf(n.cls->construct(0, args)); };
    constexpr uint32_t kChain = 100000, kSpine = 40000;
    ScriptObject* head = make();
    ScriptObject* last = head;
    for (uint32_t i = 1; i < kChain; ++i) {
        ScriptObject* o = make();
        last->setSlotValue(1, o->toValue());
        last = o;
    }
    root->setIndexProperty(0, head->toValue());
    void* pinned[1] = {nullptr};
    StackLikeRoot stack(gc, pinned, sizeof pinned);
    ScriptObject* spine = make();
    pinned[0] = spine;
    for (uint32_t i = 1; i < kSpine; ++i) {
        spine->setSlotValue(0, make()->toValue());
        ScriptObject* next = make();
        spine->setSlotValue(1, next->toValue());
        spine = next;
    }
    head = last = spine = nullptr;
    clearStackBelow();
    gc->zct().reap(StackScan::Skip);
    auto walk = [&](ScriptValue v, uint32_t leafSlot) {
        uint32_t length = 0;
        while (isObjectValue(v)) {
            ScriptObject* o = objectOf(v);
            EXPECT_NE(o->countWord(), 0u) << length;
            EXPECT_FALSE(o->isYoung()) << length;
            EXPECT_EQ(o->refCount(), length == 0 ? (leafSlot ? 0u : 1u) : 1u) << length;
            if (leafSlot) {
                ScriptValue leaf = o->getSlotValue(0);
                if (isObjectValue(leaf)) {
                    EXPECT_FALSE(objectOf(leaf)->isYoung()) << length;
                    EXPECT_EQ(objectOf(leaf)->refCount(), 1u) << length;
                }
            }
            length += 1;
            v = o->getSlotValue(1);
        }
        return length;
    };
    EXPECT_EQ(walk(root->getIndexProperty(0), 0), kChain);
    EXPECT_EQ(walk(static_cast<ScriptObject*>(pinned[0])->toValue(), 1), kSpine);
    // Dropped, both go in the next reaps (the pinned head first leaves the
    // table's pinned list).
    root->setIndexProperty(0, kNullObject);
    pinned[0] = nullptr;
    gc->zct().reap(StackScan::Skip);
    gc->zct().reap(StackScan::Skip);
    root->decrementRef();
}

// Objects of eight slots in a comb: every spine node stacks seven young
// leaves and its successor when it is promoted, far more than the promotion
// stack holds, and the rest is found by the scan of the table. The comb is
// built right after a reap of the table's own, so that no reap promotes a
// part of it first.
TEST_P(YoungObjectTest, AWideYoungGraphOverflowsThePromotionStackAndEscapesWhole) {
    auto tb = makeBlock(kBuiltinClassCount, {{"Wide", "Object"}});
    BlockBuilder& b = tb->b;
    auto& traits = b.f.instances[kBuiltinClassCount].traits;
    const char* names[8] = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "next"};
    for (uint32_t k = 0; k < 8; ++k)
        traits.push_back(BlockBuilder::slot(b.qname(names[k]), 0, k + 1));
    boot(*tb);
    ClassClosure* wide = classNamed("Wide");
    ScriptObject* root = hold(ScriptObject::create(toplevel->objectInstanceTable(), toplevel->objectPrototype(), 4));
    root->incrementRef();
    ScriptValue args[1] = {wide->toValue()};
    auto make = [&] { return objectOf(wide->construct(0, args)); };
    if (GetParam() == Mode::YoungBlocks) {
        // Its window of young blocks starts again.
        gc->zct().reap(StackScan::Skip);
    } else {
        for (uint32_t before = gc->zct().count;;) {
            make();
            if (gc->zct().count < before)
                break;
            before = gc->zct().count;
        }
    }
    constexpr uint32_t kSpine = 400;
    ScriptObject* head = make();
    ScriptObject* spine = head;
    for (uint32_t i = 1; i < kSpine; ++i) {
        for (uint32_t k = 0; k < 7; ++k)
            spine->setSlotValue(k, make()->toValue());
        ScriptObject* next = make();
        spine->setSlotValue(7, next->toValue());
        spine = next;
    }
    ASSERT_EQ(head->isYoung(), young());
    root->setIndexProperty(0, head->toValue());
    uint32_t length = 0;
    for (ScriptValue v = root->getIndexProperty(0); isObjectValue(v); v = objectOf(v)->getSlotValue(7)) {
        ScriptObject* o = objectOf(v);
        ASSERT_FALSE(o->isYoung()) << length;
        ASSERT_FALSE(o->inZCT()) << length;
        ASSERT_EQ(o->refCount(), 1u) << length;
        for (uint32_t k = 0; k < 7 && length + 1 < kSpine; ++k) {
            ScriptObject* leaf = objectOf(o->getSlotValue(k));
            ASSERT_FALSE(leaf->isYoung()) << length;
            ASSERT_EQ(leaf->refCount(), 1u) << length;
        }
        length += 1;
    }
    EXPECT_EQ(length, kSpine);
    head = spine = nullptr;
    root->setIndexProperty(0, kNullObject);
    gc->zct().reap(StackScan::Skip);
    root->decrementRef();
}

// Every store into a young object's String slot (the object's own, the
// compiled one) leaves the values uncounted alike: overwriting a value that
// something old also holds must not take that holder's count away, and the
// object's escape counts what it holds then.
TEST_P(YoungObjectTest, StringSlotStoresOfEveryPathAgreeOnWhatIsCounted) {
    auto tb = makeBlock(kBuiltinClassCount, {{"Named", "Object"}});
    BlockBuilder& b = tb->b;
    b.f.instances[kBuiltinClassCount].traits.push_back(BlockBuilder::slot(b.qname("name"), b.qname("String"), 1));
    boot(*tb);
    ClassClosure* named = classNamed("Named");
    uint32_t offset = named->instanceTraits()->bindings()->slot(0).offset();
    ScriptObject* root = hold(ScriptObject::create(toplevel->objectInstanceTable(), toplevel->objectPrototype(), 4));
    root->incrementRef();
    String* shared = core->newStringLatin1("shared");
    root->setIndexProperty(0, stringToValue(shared));
    ASSERT_EQ(shared->refCount(), 1u);
    void* pinned[1] = {nullptr};
    StackLikeRoot stack(gc, pinned, sizeof pinned);
    ScriptValue args[1] = {named->toValue()};
    for (int order = 0; order < 2; ++order) {
        ScriptObject* o = objectOf(named->construct(0, args));
        pinned[0] = o;
        String* other = core->newStringLatin1("other");
        // The shared string in, then overwritten, through both stores.
        if (order == 0) {
            o->setSlotValue(0, stringToValue(shared));
            aotStoreStringSlot(reinterpret_cast<char*>(o), offset, stringToValue(other));
        } else {
            aotStoreStringSlot(reinterpret_cast<char*>(o), offset, stringToValue(shared));
            o->setSlotValue(0, stringToValue(other));
        }
        EXPECT_EQ(shared->refCount(), 1u) << order;
        EXPECT_EQ(other->refCount(), young() ? 0u : 1u) << order;
        other = nullptr;
        o = nullptr;
        clearStackBelow();
        gc->zct().reap(StackScan::Skip);
        // The reap kept the pinned object and what it holds, counted now.
        auto* kept = static_cast<ScriptObject*>(pinned[0]);
        EXPECT_FALSE(kept->isYoung());
        ScriptValue held = kept->getSlotValue(0);
        ASSERT_TRUE(isStringValue(held)) << order;
        EXPECT_EQ(utf8(stringOf(held)), "other") << order;
        EXPECT_EQ(stringOf(held)->refCount(), 1u) << order;
        ASSERT_TRUE(isStringValue(root->getIndexProperty(0))) << order;
        EXPECT_EQ(utf8(stringOf(root->getIndexProperty(0))), "shared") << order;
        EXPECT_EQ(shared->refCount(), 1u) << order;
        pinned[0] = nullptr;
        gc->zct().reap(StackScan::Skip);
    }
    root->setIndexProperty(0, kNullObject);
    root->decrementRef();
}

// The same graphs with the collector's lazy sweep: a collection leaves the
// blocks that hold dead objects for later, and the reaps in between meet
// those blocks (their unmarked items are destroyed objects).
class YoungObjectLazySweepTest : public YoungObjectTest {
protected:
    HeapConfig heapConfig() override { return HeapScope::defaults(); }
};

TEST_P(YoungObjectLazySweepTest, RandomGraphsWithCollectionsKeepEveryLiveObject) {
    auto tb = makeBlock(kBuiltinClassCount, {{"Node", "Object"}});
    NodeClass n = makeNodeClass(
        this, tb, [&] { boot(*tb); }, [&](const char* name) { return classNamed(name); });
    ASSERT_NE(n.cls, nullptr);
    for (uint32_t seed = 11; seed <= 13; ++seed) {
        Graph g(this, core, gc, n, seed);
        for (int i = 0; i < 6000 && !HasFatalFailure(); ++i)
            g.step(true);
        if (HasFatalFailure())
            return;
        g.finish(false);
    }
}

// Whether the item an object had is free now (its memory is not read).
bool itemIsFree(const void* object) {
    return (gcBitsOf(object) & GCBitsFree) == GCBitsFree;
}

// The collector's three byte counts agree: items handed out by the blocks,
// the allocators' running counts and the heap's.
void expectBytesAgree(GC* gc) {
    EXPECT_EQ(gc->walkBytesInUse(), gc->allocatedBytes());
    EXPECT_EQ(gc->walkBytesInUse(), gc->bytesInUse());
}

class YoungNodes {
public:
    YoungNodes(ObjectModelTest* t, std::unique_ptr<TestBlock>& tb, const std::function<void()>& boot,
               const std::function<ClassClosure*(const char*)>& classNamed)
        : node(makeNodeClass(t, tb, boot, classNamed)) {}
    ScriptObject* make() {
        ScriptValue args[1] = {node.cls->toValue()};
        return objectOf(node.cls->construct(0, args));
    }
    // A few more, so that no stale word of the constructions before names
    // one of them.
    void makeThrowaways() {
        for (int i = 0; i < 4; ++i)
            make();
    }
    NodeClass node;
};

// Young objects made while an incremental mark runs and dropped die in the
// collection's sweep, beside a survivor of their block, which therefore
// awaits its lazy sweep with their destroyed items in it. A stale stack
// word to one of them (as a program's stack keeps) meets a reap before
// that lazy sweep: the destroyed object's count word is 0 and the reap
// neither pins nor lists it, so that the lazy sweep frees no item the table
// still lists and the reaps after it find every entry alive.
TEST_P(YoungObjectLazySweepTest, AStaleWordToAnObjectTheSweepDestroyedIsNeitherPinnedNorListed) {
    auto tb = makeBlock(kBuiltinClassCount, {{"Node", "Object"}});
    YoungNodes nodes(this, tb, [&] { boot(*tb); }, [&](const char* name) { return classNamed(name); });
    gc->zct().reap(StackScan::Skip);
    gc->startIncrementalMark();
    ASSERT_TRUE(gc->isMarking());
    void* words[2] = {nullptr, nullptr};
    StackLikeRoot stack(gc, words, sizeof words);
    constexpr uint32_t kMade = 40;
    std::vector<ScriptObject*> made;
    for (uint32_t i = 0; i < kMade; ++i) {
        made.push_back(nodes.make());
        made.back()->setSlotValue(0, intToValue(int32_t(i)));
    }
    // The survivor, and a dead object of its block.
    words[0] = made[0];
    ScriptObject* dead = nullptr;
    for (uint32_t i = 1; i < kMade && !dead; ++i)
        if (gcBlockOf(made[i]) == gcBlockOf(made[0]))
            dead = made[i];
    ASSERT_NE(dead, nullptr);
    nodes.makeThrowaways();
    clearStackBelow();
    gc->finishCollection(StackScan::Skip, HeapShrink::Keep);
    GCBlock* block = gcBlockOf(dead);
    ASSERT_TRUE(block->allocator->awaitsSweep(block));
    ASSERT_EQ(gcBitsOf(dead) & GCBitsFree, 0);  // destroyed, its item not yet taken back
    EXPECT_EQ(countWordOf(dead), 0u);
    words[1] = dead;
    gc->zct().reap(StackScan::Skip);
    ASSERT_EQ(countWordOf(dead) & kRCInZCT, 0u);
    words[1] = nullptr;
    gc->finishLazySweeps();
    EXPECT_TRUE(itemIsFree(dead));
    gc->zct().reap(StackScan::Skip);
    auto* kept = static_cast<ScriptObject*>(words[0]);
    ASSERT_FALSE(itemIsFree(kept));
    EXPECT_EQ(kept->getSlotValue(0), intToValue(0));
    expectBytesAgree(gc);
    kept = nullptr;
    words[0] = nullptr;
    gc->zct().reap(StackScan::Skip);
    expectBytesAgree(gc);
}

// Of many young objects, one pinned by a stack-like root and the one its
// slot holds survive a reap with what they hold (counted now, the pinned one
// listed as an old object with no count); the rest are freed. The survivors'
// block stays young; unpinned, both go in the next reap.
TEST_P(YoungObjectTest, AYoungBlockWithOnePinnedSurvivorKeepsItAndWhatItHolds) {
    auto tb = makeBlock(kBuiltinClassCount, {{"Node", "Object"}});
    YoungNodes nodes(this, tb, [&] { boot(*tb); }, [&](const char* name) { return classNamed(name); });
    gc->zct().reap(StackScan::Skip);
    void* pinned[1] = {nullptr};
    StackLikeRoot stack(gc, pinned, sizeof pinned);
    constexpr uint32_t kMade = 300, kKept = 137;
    std::vector<ScriptObject*> made;
    for (uint32_t i = 0; i < kMade; ++i) {
        made.push_back(nodes.make());
        made.back()->setSlotValue(0, intToValue(int32_t(i)));
    }
    made[kKept]->setSlotValue(1, made[kKept + 1]->toValue());
    made[kKept]->setSlotValue(0, stringToValue(core->newStringLatin1("kept")));
    pinned[0] = made[kKept];
    nodes.makeThrowaways();
    clearStackBelow();
    gc->zct().reap(StackScan::Skip);
    for (uint32_t i = 0; i < kMade; ++i) {
        if (i != kKept && i != kKept + 1) {
            EXPECT_TRUE(itemIsFree(made[i])) << i;
        }
    }
    auto* kept = static_cast<ScriptObject*>(pinned[0]);
    ASSERT_FALSE(itemIsFree(kept));
    EXPECT_FALSE(kept->isYoung());
    EXPECT_EQ(kept->refCount(), 0u);
    EXPECT_TRUE(kept->inZCT());
    ASSERT_TRUE(isStringValue(kept->getSlotValue(0)));
    EXPECT_EQ(utf8(stringOf(kept->getSlotValue(0))), "kept");
    EXPECT_EQ(stringOf(kept->getSlotValue(0))->refCount(), 1u);
    ScriptObject* child = objectOf(kept->getSlotValue(1));
    EXPECT_EQ(child, made[kKept + 1]);
    EXPECT_FALSE(child->isYoung());
    EXPECT_EQ(child->refCount(), 1u);
    EXPECT_EQ(child->getSlotValue(0), intToValue(int32_t(kKept + 1)));
    if (GetParam() == Mode::YoungBlocks) {
        EXPECT_EQ(gcBlockOf(kept)->kind, GCBlockYoung);
    }
    expectBytesAgree(gc);
    kept = child = nullptr;
    pinned[0] = nullptr;
    gc->zct().reap(StackScan::Skip);
    EXPECT_TRUE(itemIsFree(made[kKept]));
    EXPECT_TRUE(itemIsFree(made[kKept + 1]));
    expectBytesAgree(gc);
}

// Young objects that all escape (a counted root holds each) fill blocks of
// survivors, which the reap hands to the ordinary counted row; dropped, they
// are freed from there and every byte count still agrees.
TEST_P(YoungObjectTest, BlocksOfSurvivorsBecomeOrdinaryAndFreeTheirObjectsLater) {
    auto tb = makeBlock(kBuiltinClassCount, {{"Node", "Object"}});
    YoungNodes nodes(this, tb, [&] { boot(*tb); }, [&](const char* name) { return classNamed(name); });
    ScriptObject* root = hold(ScriptObject::create(toplevel->objectInstanceTable(), toplevel->objectPrototype(), 4));
    root->incrementRef();
    gc->zct().reap(StackScan::Skip);
    constexpr uint32_t kMade = 400;
    std::vector<ScriptObject*> made;
    for (uint32_t i = 0; i < kMade; ++i) {
        made.push_back(nodes.make());
        made.back()->setSlotValue(0, intToValue(int32_t(i)));
        root->setIndexProperty(i, made.back()->toValue());
    }
    gc->zct().reap(StackScan::Skip);
    for (uint32_t i = 0; i < kMade; ++i) {
        ASSERT_FALSE(itemIsFree(made[i])) << i;
        EXPECT_EQ(made[i]->refCount(), 1u) << i;
        EXPECT_EQ(made[i]->getSlotValue(0), intToValue(int32_t(i))) << i;
    }
    GCBlock* middle = gcBlockOf(made[kMade / 2]);
    if (GetParam() == Mode::YoungBlocks) {
        EXPECT_EQ(middle->kind, GCBlockOrdinary);
        int sizeClass = GC::kSizeClassIndex[(middle->size - 1) >> 3];
        EXPECT_EQ(middle->allocator, gc->allocatorOf(GC::RowRefCounted, sizeClass));
    }
    expectBytesAgree(gc);
    // New young objects do not go into the handed-over blocks.
    ScriptObject* fresh = nodes.make();
    if (GetParam() == Mode::YoungBlocks) {
        EXPECT_EQ(gcBlockOf(fresh)->kind, GCBlockYoung);
    }
    fresh = nullptr;
    for (uint32_t i = 0; i < kMade; ++i)
        root->setIndexProperty(i, kNullObject);
    gc->zct().reap(StackScan::Skip);
    for (uint32_t i = 0; i < kMade; ++i)
        EXPECT_TRUE(itemIsFree(made[i])) << i;
    expectBytesAgree(gc);
    root->decrementRef();
}

// A dead young object that needs the table's loop (it is weakly referenced)
// meets a table that cannot take another entry: it is left as it was, and a
// later reap, once the table has room, still finds and frees it though no
// young object was made in between.
TEST_P(YoungObjectTest, ADeadYoungObjectAFullTableCouldNotTakeIsFreedByALaterReap) {
    if (GetParam() != Mode::YoungBlocks)
        GTEST_SKIP() << "only an object made in a young block is off the table";
    auto tb = makeBlock(kBuiltinClassCount, {{"Node", "Object"}});
    YoungNodes nodes(this, tb, [&] { boot(*tb); }, [&](const char* name) { return classNamed(name); });
    gc->zct().reap(StackScan::Skip);
    // Strings with no count, listed and held only by a stack-like root,
    // until the table is full: every reap pins them.
    std::vector<void*> words(ZCT::kMaxEntries, nullptr);
    StackLikeRoot pins(gc, words.data(), words.size() * sizeof(void*));
    for (size_t i = 0; i < words.size() && gc->zct().count < ZCT::kMaxEntries; ++i)
        words[i] = core->newStringLatin1("pinned");
    ASSERT_EQ(gc->zct().count, ZCT::kMaxEntries);
    // Its address is kept disguised: no word of this frame may pin it.
    constexpr uintptr_t kDisguise = 0x5a5a5a5a5a5a5a5a;
    ScriptObject* watched = nodes.make();
    ASSERT_EQ(gcBlockOf(watched)->kind, GCBlockYoung);
    GCWeakRef* weak = gc->getWeakRef(watched);
    uintptr_t disguised = reinterpret_cast<uintptr_t>(watched) ^ kDisguise;
    watched = nullptr;
    nodes.makeThrowaways();
    clearStackBelow();
    gc->zct().reap(StackScan::Skip);
    const void* item = reinterpret_cast<const void*>(disguised ^ kDisguise);
    EXPECT_FALSE(itemIsFree(item));
    EXPECT_EQ(weak->peek(), item);
    std::fill(words.begin(), words.end(), nullptr);
    for (int i = 0; i < 3; ++i)
        gc->zct().reap(StackScan::Skip);
    EXPECT_TRUE(itemIsFree(item));
    EXPECT_EQ(weak->peek(), nullptr);
    expectBytesAgree(gc);
}

// What a young object holds outside its slots, as it dies young: the entries
// of its dynamic table are given back, its prototype (uncounted while young,
// counted once it escapes) keeps its count, and a weak reference to it is
// cleared.
TEST_P(YoungObjectTest, AYoungObjectsTableEntriesPrototypeAndWeakReferenceDieWithIt) {
    auto tb = makeBlock(kBuiltinClassCount, {{"Node", "Object"}});
    YoungNodes nodes(this, tb, [&] { boot(*tb); }, [&](const char* name) { return classNamed(name); });
    String* text = core->newStringLatin1("in a table");
    ScriptObject* root = countedRootHolding(text);
    ScriptObject* proto = ScriptObject::create(toplevel->objectInstanceTable(), toplevel->objectPrototype());
    root->setIndexProperty(1, proto->toValue());
    gc->zct().reap(StackScan::Skip);
    ASSERT_EQ(text->refCount(), 1u);
    ASSERT_EQ(proto->refCount(), 1u);

    ScriptObject* tabled = nodes.make();
    tabled->setIndexProperty(7, stringToValue(text));
    EXPECT_EQ(text->refCount(), 2u);
    ScriptObject* derived = nodes.make();
    derived->setProto(proto);
    EXPECT_EQ(proto->refCount(), young() ? 1u : 2u);
    ScriptObject* watched = nodes.make();
    GCWeakRef* weak = gc->getWeakRef(watched);
    ASSERT_EQ(weak->peek(), watched);
    const void* items[3] = {tabled, derived, watched};
    tabled = derived = watched = nullptr;
    nodes.makeThrowaways();
    clearStackBelow();
    gc->zct().reap(StackScan::Skip);
    for (const void* item : items)
        EXPECT_TRUE(itemIsFree(item));
    EXPECT_EQ(text->refCount(), 1u);
    EXPECT_EQ(proto->refCount(), 1u);
    EXPECT_EQ(weak->peek(), nullptr);

    // One that escapes counts its prototype then, and gives it back when
    // it dies.
    ScriptObject* escaping = nodes.make();
    escaping->setProto(proto);
    root->setIndexProperty(2, escaping->toValue());
    EXPECT_FALSE(escaping->isYoung());
    EXPECT_EQ(proto->refCount(), 2u);
    escaping = nullptr;
    root->setIndexProperty(2, kNullObject);
    gc->zct().reap(StackScan::Skip);
    EXPECT_EQ(proto->refCount(), 1u);
    expectBytesAgree(gc);
    root->setIndexProperty(0, kNullObject);
    root->setIndexProperty(1, kNullObject);
    root->decrementRef();
}

// Young objects made and reaped while an incremental mark runs: a pinned
// chain and a chain it takes afterwards (counted) survive the reap and the
// end of the collection whole; the garbage made beside them goes.
TEST_P(YoungObjectTest, YoungObjectsMadeWhileMarkingSurviveTheCollectionWhole) {
    auto tb = makeBlock(kBuiltinClassCount, {{"Node", "Object"}});
    YoungNodes nodes(this, tb, [&] { boot(*tb); }, [&](const char* name) { return classNamed(name); });
    gc->zct().reap(StackScan::Skip);
    gc->startIncrementalMark();
    ASSERT_TRUE(gc->isMarking());
    void* pinned[1] = {nullptr};
    StackLikeRoot stack(gc, pinned, sizeof pinned);
    constexpr int32_t kChain = 500;
    auto chain = [&] {
        ScriptObject* head = nodes.make();
        ScriptObject* last = head;
        head->setSlotValue(0, intToValue(0));
        for (int32_t i = 1; i < kChain; ++i) {
            ScriptObject* o = nodes.make();
            o->setSlotValue(0, intToValue(i));
            last->setSlotValue(1, o->toValue());
            nodes.make();  // garbage beside it
            last = o;
        }
        return head;
    };
    // The chain's length; its values are checked but for the first
    // object's when something was stored over it.
    auto length = [&](ScriptValue v, bool headRewritten) {
        int32_t n = 0;
        for (; isObjectValue(v); v = objectOf(v)->getSlotValue(1)) {
            if (n > 0 || !headRewritten) {
                EXPECT_EQ(objectOf(v)->getSlotValue(0), intToValue(n)) << n;
            }
            n += 1;
        }
        return n;
    };
    pinned[0] = chain();
    nodes.makeThrowaways();
    clearStackBelow();
    gc->zct().reap(StackScan::Skip);
    ASSERT_TRUE(gc->isMarking());
    auto* head = static_cast<ScriptObject*>(pinned[0]);
    EXPECT_FALSE(head->isYoung());
    ScriptObject* second = chain();
    head->setSlotValue(0, second->toValue());
    second = nullptr;
    gc->finishCollection(StackScan::Skip, HeapShrink::Keep);
    gc->zct().reap(StackScan::Skip);
    EXPECT_EQ(length(head->toValue(), true), kChain);
    ASSERT_TRUE(isObjectValue(head->getSlotValue(0)));
    EXPECT_EQ(length(head->getSlotValue(0), false), kChain);
    expectBytesAgree(gc);
    head = nullptr;
    pinned[0] = nullptr;
    gc->zct().reap(StackScan::Skip);
    expectBytesAgree(gc);
}

// A young block all of whose objects died young is freed whole by the reap;
// one object that lives (pinned, counted) or whose death needs more than its
// item back (a weak reference, a dynamic table) sends its block to the walk
// that frees the dead one by one. Either way the survivor keeps what it
// holds, the dead are freed with what they held, and the objects made next,
// out of the allocator's bump range through wholly free blocks (and again
// after a collection put the range back on its block's list), are new and
// zero, each item handed out once, with every byte count agreeing.
TEST_P(YoungObjectTest, AReapFreesABlockOfDeadYoungObjectsWholeAndTheNextOnesAreNew) {
    if (GetParam() != Mode::YoungBlocks)
        GTEST_SKIP() << "only objects made in young blocks";
    enum class Special { None, PinnedFirst, PinnedLast, Counted, WeaklyReferenced, WithTable };
    const Special cases[] = {Special::None,    Special::PinnedFirst,      Special::PinnedLast,
                             Special::Counted, Special::WeaklyReferenced, Special::WithTable};
    auto tb = makeBlock(kBuiltinClassCount, {{"Node", "Object"}});
    YoungNodes nodes(this, tb, [&] { boot(*tb); }, [&](const char* name) { return classNamed(name); });
    String* text = core->newStringLatin1("in a table");
    ScriptObject* root = countedRootHolding(text);
    const ScriptValue freshA = nodes.make()->getSlotValue(0);
    for (Special special : cases) {
        SCOPED_TRACE(int(special));
        gc->zct().reap(StackScan::Skip);
        void* pinned[1] = {nullptr};
        StackLikeRoot stack(gc, pinned, sizeof pinned);
        // Four blocks' worth: one of them holds nothing but these.
        const uint32_t perBlock = gcBlockOf(nodes.make())->allocator->itemsPerBlock;
        std::vector<ScriptObject*> made;
        for (uint32_t i = 0; i < 4 * perBlock; ++i) {
            made.push_back(nodes.make());
            made.back()->setSlotValue(0, intToValue(int32_t(i)));
        }
        GCBlock* block = gcBlockOf(made[2 * perBlock]);
        std::vector<uint32_t> inBlock;
        for (uint32_t i = 0; i < made.size(); ++i)
            if (gcBlockOf(made[i]) == block)
                inBlock.push_back(i);
        ASSERT_EQ(inBlock.size(), perBlock);
        ASSERT_EQ(block->kind, GCBlockYoung);
        const uint32_t first = inBlock.front(), last = inBlock.back();
        uint32_t kept = UINT32_MAX;
        GCWeakRef* weak = nullptr;
        switch (special) {
            case Special::None: break;
            case Special::PinnedFirst: kept = first; pinned[0] = made[first]; break;
            case Special::PinnedLast: kept = last; pinned[0] = made[last]; break;
            case Special::Counted: kept = first + 1; root->setIndexProperty(1, made[kept]->toValue()); break;
            case Special::WeaklyReferenced: weak = gc->getWeakRef(made[first + 2]); break;
            case Special::WithTable: made[first + 3]->setIndexProperty(5, stringToValue(text)); break;
        }
        EXPECT_EQ(text->refCount(), special == Special::WithTable ? 2u : 1u);
        nodes.makeThrowaways();
        clearStackBelow();
        gc->zct().reap(StackScan::Skip);
        for (uint32_t i : inBlock) {
            if (i != kept) {
                EXPECT_TRUE(itemIsFree(made[i])) << i;
            }
        }
        if (kept != UINT32_MAX) {
            ASSERT_FALSE(itemIsFree(made[kept]));
            EXPECT_FALSE(made[kept]->isYoung());
            EXPECT_EQ(made[kept]->getSlotValue(0), intToValue(int32_t(kept)));
        }
        if (weak) {
            EXPECT_EQ(weak->peek(), nullptr);
        }
        EXPECT_EQ(text->refCount(), 1u);
        expectBytesAgree(gc);

        // The next objects, held by the counted root: distinct items, none
        // of them the survivor's, each new and zero; then a collection in
        // the middle of a bump range, and more.
        std::set<const void*> items;
        ScriptObject* survivor = kept != UINT32_MAX ? made[kept] : nullptr;
        if (survivor)
            items.insert(survivor);
        made.clear();
        auto makeHeld = [&](uint32_t n) {
            for (uint32_t i = 0; i < n; ++i) {
                ScriptObject* o = nodes.make();
                EXPECT_TRUE(items.insert(o).second) << "an item handed out twice";
                EXPECT_EQ(o->getSlotValue(0), freshA);
                EXPECT_EQ(o->getSlotValue(1), kNullObject);
                o->setSlotValue(0, intToValue(int32_t(made.size())));
                root->setIndexProperty(uint32_t(10 + made.size()), o->toValue());
                made.push_back(o);
            }
        };
        makeHeld(perBlock + perBlock / 2);
        expectBytesAgree(gc);
        gc->collect(StackScan::Skip, HeapShrink::Keep);
        expectBytesAgree(gc);
        makeHeld(2 * perBlock);
        gc->zct().reap(StackScan::Skip);
        for (uint32_t i = 0; i < made.size(); ++i) {
            ASSERT_FALSE(itemIsFree(made[i])) << i;
            EXPECT_EQ(made[i]->getSlotValue(0), intToValue(int32_t(i))) << i;
        }
        if (survivor) {
            ASSERT_FALSE(itemIsFree(survivor));
            EXPECT_EQ(survivor->getSlotValue(0), intToValue(int32_t(kept)));
        }
        for (uint32_t i = 0; i < made.size(); ++i)
            root->setIndexProperty(uint32_t(10 + i), kNullObject);
        root->setIndexProperty(1, kNullObject);
        pinned[0] = nullptr;
        survivor = nullptr;
        made.clear();
        gc->zct().reap(StackScan::Skip);
        expectBytesAgree(gc);
    }
    root->setIndexProperty(0, kNullObject);
    root->decrementRef();
}

// A reap keeps only a few hundred of a young allocator's wholly free
// blocks (a MiB of them) as spares for its bump ranges and gives the rest
// back to the page heap. The counted blocks that empty while young objects
// are made are given to the young allocator: kept, every later reap would
// walk them, and a program that drops large graphs in turn (a parsed
// document after another) gathered thousands.
TEST_P(YoungObjectTest, AReapGivesTheWhollyFreeYoungBlocksPastItsSparesBack) {
    if (GetParam() != Mode::YoungBlocks)
        GTEST_SKIP() << "only objects made in young blocks";
    auto tb = makeBlock(kBuiltinClassCount, {{"Node", "Object"}});
    YoungNodes nodes(
        this, tb, [&] { boot(*tb); }, [&](const char* name) { return classNamed(name); });
    String* text = core->newStringLatin1("root");
    ScriptObject* root = countedRootHolding(text);
    GCSizeClassAllocator* young = gcBlockOf(nodes.make())->allocator;
    ASSERT_EQ(young->blockKind, GCBlockYoung);
    auto whollyFree = [&] {
        uint32_t n = 0;
        for (GCBlock* b = young->firstBlock; b; b = b->next)
            n += b->freeCount == young->itemsPerBlock;
        return n;
    };
    // A chain of 900 blocks of nodes held by the counted root: the reaps
    // promote it, and its blocks of survivors become counted blocks.
    ScriptObject* head = nullptr;
    for (uint32_t i = 0; i < 900 * young->itemsPerBlock; ++i) {
        ScriptObject* o = nodes.make();
        o->setSlotValue(1, head ? head->toValue() : kNullObject);
        head = o;
        root->setIndexProperty(1, head->toValue());
    }
    head = nullptr;
    clearStackBelow();
    gc->zct().reap(StackScan::Skip);
    // Dropped while young objects are made: the chain dies through the
    // table, and its emptied blocks go to the young allocator.
    root->setIndexProperty(1, kNullObject);
    for (int round = 0; round < 3; ++round) {
        nodes.makeThrowaways();
        clearStackBelow();
        gc->zct().reap(StackScan::Skip);
    }
    // The spares, and the throwaways' block the last reap freed whole.
    EXPECT_LE(whollyFree(), 256u + 1);
    expectBytesAgree(gc);
    // The allocator goes on making objects, from its spares first.
    std::vector<ScriptObject*> made;
    for (uint32_t i = 0; i < 3 * young->itemsPerBlock; ++i) {
        made.push_back(nodes.make());
        made.back()->setSlotValue(0, intToValue(int32_t(i)));
    }
    for (uint32_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(made[i]->getSlotValue(0), intToValue(int32_t(i))) << i;
    expectBytesAgree(gc);
    root->setIndexProperty(0, kNullObject);
    root->decrementRef();
}

std::string modeName(const ::testing::TestParamInfo<Mode>& i) {
    return i.param == Mode::YoungBlocks ? "YoungBlocks" : i.param == Mode::Young ? "Young" : "Counted";
}

INSTANTIATE_TEST_SUITE_P(Switch, YoungObjectTest, ::testing::Values(Mode::YoungBlocks, Mode::Young, Mode::Counted),
                         modeName);
INSTANTIATE_TEST_SUITE_P(Switch, YoungObjectLazySweepTest,
                         ::testing::Values(Mode::YoungBlocks, Mode::Young, Mode::Counted), modeName);

}  // namespace
}  // namespace tuvo::test
