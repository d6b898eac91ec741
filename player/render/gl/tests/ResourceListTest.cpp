// The resource registry: links kept in order at both ends, nodes in one list
// at a time, and the owner's release, restore and size walks.
#include <gtest/gtest.h>

#include <vector>

#include "player/render/gl/ResourceList.h"

namespace tuvo {
namespace {

// Logs its calls into a shared journal; can leave its list as it releases.
class JournalNode final : public ResourceListNode {
public:
    // A non-null list takes the node in during construction, so the order of declaration in a test
    // fixes the order in the list. The node keeps a plain pointer to the journal, which has to
    // outlive it.
    JournalNode(ResourceList* list, int id, std::vector<int>* journal, uint64_t bytes = 0)
        : ResourceListNode(list), id(id), journal(journal), bytes(bytes) {}
    void release() override {
        journal->push_back(id);
        // The id is logged before the node leaves, so the journal shows the call either way.
        // Leaving clears the node's own links, so a walk that read next() only after this call
        // would end early.
        if (leaveOnRelease && owner())
            owner()->remove(this);
    }
    bool restore() override {
        // The negative id tells a restore from a release in the same journal, so ids must not be
        // zero. It is logged even when the restore is about to fail.
        journal->push_back(-id);
        return restores;
    }
    uint64_t size() const override { return bytes; }

    int id;
    std::vector<int>* journal;
    uint64_t bytes;
    bool leaveOnRelease = false;
    bool restores = true;
};

std::vector<int> idsOf(const ResourceList& list) {
    std::vector<int> ids;
    // The downcast holds because these lists contain only JournalNodes.
    for (ResourceListNode* n = list.first(); n; n = n->next())
        ids.push_back(static_cast<JournalNode*>(n)->id);
    return ids;
}

// The same order walked from the back.
std::vector<int> idsBackwards(const ResourceList& list) {
    std::vector<int> ids;
    // Inserting at the front turns the backward walk into front-to-back order, so the result
    // compares directly with idsOf and a wrong prev link shows up as a difference.
    for (ResourceListNode* n = list.last(); n; n = n->prev())
        ids.insert(ids.begin(), static_cast<JournalNode*>(n)->id);
    return ids;
}

TEST(ResourceList, NodesJoinAtTheFrontAndLeaveFromAnywhere) {
    std::vector<int> journal;
    ResourceList list;
    JournalNode a(&list, 1, &journal), b(&list, 2, &journal), c(&list, 3, &journal);
    JournalNode loose(nullptr, 4, &journal);
    EXPECT_EQ(loose.owner(), nullptr);
    EXPECT_EQ(idsOf(list), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(idsBackwards(list), idsOf(list));
    EXPECT_TRUE(list.add(&loose));
    EXPECT_EQ(idsOf(list), (std::vector<int>{4, 3, 2, 1}));
    // Adding a node that is already here changes nothing.
    EXPECT_TRUE(list.add(&b));
    EXPECT_EQ(idsOf(list), (std::vector<int>{4, 3, 2, 1}));
    // The middle, the back and the front.
    struct Case {
        JournalNode* node;
        std::vector<int> after;
    } cases[] = {{&b, {4, 3, 1}}, {&a, {4, 3}}, {&loose, {3}}, {&c, {}}};
    // The rows build on each other: each removal starts from the list the previous row left, and
    // the last one empties it.
    for (const Case& k : cases) {
        EXPECT_TRUE(list.remove(k.node));
        EXPECT_EQ(idsOf(list), k.after);
        EXPECT_EQ(idsBackwards(list), k.after);
        EXPECT_EQ(k.node->owner(), nullptr);
        EXPECT_EQ(k.node->next(), nullptr);
        EXPECT_EQ(k.node->prev(), nullptr);
    }
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.last(), nullptr);
    // The node has no owner by now, so a second removal is refused.
    EXPECT_FALSE(list.remove(&a));
}

TEST(ResourceList, AListThatDoesNotOwnANodeLeavesItAlone) {
    std::vector<int> journal;
    ResourceList one, other;
    JournalNode a(&one, 1, &journal), b(&one, 2, &journal), c(&other, 3, &journal);
    EXPECT_FALSE(other.remove(&a));
    // Unlike adding a node to the list it is already in, this is refused, and the node stays where
    // it was.
    EXPECT_FALSE(other.add(&b));
    EXPECT_EQ(idsOf(one), (std::vector<int>{2, 1}));
    EXPECT_EQ(idsBackwards(one), (std::vector<int>{2, 1}));
    EXPECT_EQ(idsOf(other), (std::vector<int>{3}));
    EXPECT_EQ(idsBackwards(other), (std::vector<int>{3}));
    EXPECT_EQ(b.owner(), &one);
    // Once out of its list a node may join another.
    ASSERT_TRUE(one.remove(&b));
    EXPECT_TRUE(other.add(&b));
    EXPECT_EQ(idsOf(other), (std::vector<int>{2, 3}));
    EXPECT_EQ(idsOf(one), (std::vector<int>{1}));
}

TEST(ResourceList, EachSideMayGoFirst) {
    std::vector<int> journal;
    ResourceList list;
    JournalNode kept(&list, 1, &journal);
    {
        JournalNode passing(&list, 2, &journal);
        JournalNode last(&list, 3, &journal);
        EXPECT_EQ(idsOf(list), (std::vector<int>{3, 2, 1}));
    }
    EXPECT_EQ(idsOf(list), (std::vector<int>{1}));
    EXPECT_EQ(idsBackwards(list), (std::vector<int>{1}));
    // On the heap so that the list can be destroyed before its nodes.
    auto* shortLived = new ResourceList;
    JournalNode a(shortLived, 4, &journal), b(shortLived, 5, &journal);
    delete shortLived;
    // Detached, not destroyed nor released: their own destructors later
    // find no list.
    for (JournalNode* n : {&a, &b}) {
        EXPECT_EQ(n->owner(), nullptr);
        EXPECT_EQ(n->next(), nullptr);
        EXPECT_EQ(n->prev(), nullptr);
    }
    EXPECT_TRUE(journal.empty());
}

TEST(ResourceList, ReleaseReachesEveryNodeEvenOnesThatLeave) {
    std::vector<int> journal;
    ResourceList list;
    JournalNode a(&list, 1, &journal), b(&list, 2, &journal), c(&list, 3, &journal);
    // The two leaving nodes are neighbours at the front: 3 goes, then 2, and the walk must still
    // reach 1, which stays.
    b.leaveOnRelease = true;
    c.leaveOnRelease = true;
    list.releaseAll();
    EXPECT_EQ(journal, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(idsOf(list), (std::vector<int>{1}));
}

TEST(ResourceList, RestoreStopsAtTheFirstFailure) {
    std::vector<int> journal;
    ResourceList empty;
    EXPECT_TRUE(empty.restoreAll());
    EXPECT_EQ(empty.totalSize(), 0u);
    ResourceList list;
    // The third size is above 32 bits: the sum is 8589935612, and a 32-bit total would wrap to
    // 1020.
    JournalNode a(&list, 1, &journal, 1000), b(&list, 2, &journal, 20), c(&list, 3, &journal, uint64_t(1) << 33);
    EXPECT_EQ(list.totalSize(), 1020u + (uint64_t(1) << 33));
    EXPECT_TRUE(list.restoreAll());
    EXPECT_EQ(journal, (std::vector<int>{-3, -2, -1}));
    journal.clear();
    b.restores = false;
    EXPECT_FALSE(list.restoreAll());
    // The failing node 2 is logged because it was asked; node 1 behind it is not reached.
    EXPECT_EQ(journal, (std::vector<int>{-3, -2}));
}

}  // namespace
}  // namespace tuvo
