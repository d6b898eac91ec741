// The registry through which objects with GPU-side state (GPU programs of
// filters, textures, render targets, Stage3D objects) register with the owner
// of their graphics context: a display surface or a renderer. The owner
// releases every node while its context is still current before that context
// goes, and restores every node on the context it makes next.
//
// A node is in at most one list. Neither side owns the other: a node leaves
// its list when destroyed, and a list that goes first detaches its nodes.
#pragma once

#include <atomic>
#include <cstdint>

namespace tuvo {

class ResourceList;

class ResourceListNode {
public:
    // Clears the links; with a list, joins it at the front.
    explicit ResourceListNode(ResourceList* list);
    virtual ~ResourceListNode();
    ResourceListNode(const ResourceListNode&) = delete;
    ResourceListNode& operator=(const ResourceListNode&) = delete;

    // Drop the GPU-side state; the owner's context is still current. A node
    // may leave its list from here.
    virtual void release() = 0;
    // Rebuild the GPU-side state on the owner's new context; false when that
    // failed.
    virtual bool restore() = 0;
    // Bytes of GPU memory held.
    virtual uint64_t size() const { return 0; }

    ResourceList* owner() const { return owner_; }
    ResourceListNode* next() const { return next_; }
    ResourceListNode* prev() const { return prev_; }

private:
    friend class ResourceList;
    ResourceListNode* next_ = nullptr;
    ResourceListNode* prev_ = nullptr;
    ResourceList* owner_ = nullptr;
};

class ResourceList {
public:
    ResourceList() = default;
    // Removes every node in turn; the nodes are detached, not destroyed.
    virtual ~ResourceList();
    ResourceList(const ResourceList&) = delete;
    ResourceList& operator=(const ResourceList&) = delete;

    // Inserts the node at the front; nothing when it is already here. A node
    // still in another list is left where it is (false).
    bool add(ResourceListNode* node);
    // Unlinks the node and clears its links; nothing (false) unless this
    // list owns it.
    bool remove(ResourceListNode* node);

    // release of every node, first to last.
    virtual void releaseAll();
    // restore of every node in order, stopping at the first failure; true
    // when every node restored (an empty list restores).
    virtual bool restoreAll();
    virtual uint64_t totalSize() const;

    ResourceListNode* first() const { return first_.load(std::memory_order_acquire); }
    ResourceListNode* last() const { return last_; }

private:
    void insertFront(ResourceListNode* node);

    // The head is published with release order, so a thread that asks the
    // owner for a surface sees the nodes whole.
    std::atomic<ResourceListNode*> first_{nullptr};
    ResourceListNode* last_ = nullptr;
};

}  // namespace tuvo
