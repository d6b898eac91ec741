#include "player/render/gl/ResourceList.h"

namespace tuvo {

ResourceListNode::ResourceListNode(ResourceList* list) {
    if (list)
        list->add(this);
}

ResourceListNode::~ResourceListNode() {
    if (owner_)
        owner_->remove(this);
}

ResourceList::~ResourceList() {
    while (ResourceListNode* node = first())
        remove(node);
}

void ResourceList::insertFront(ResourceListNode* node) {
    ResourceListNode* head = first();
    node->owner_ = this;
    node->prev_ = nullptr;
    node->next_ = head;
    if (head)
        head->prev_ = node;
    else
        last_ = node;
    first_.store(node, std::memory_order_release);
}

bool ResourceList::add(ResourceListNode* node) {
    if (!node || node->owner_ == this)
        return node != nullptr;
    // Linking a node that another list still holds would corrupt that list.
    if (node->owner_)
        return false;
    insertFront(node);
    return true;
}

bool ResourceList::remove(ResourceListNode* node) {
    if (!node || node->owner_ != this)
        return false;
    if (node->prev_)
        node->prev_->next_ = node->next_;
    else
        first_.store(node->next_, std::memory_order_release);
    if (node->next_)
        node->next_->prev_ = node->prev_;
    else
        last_ = node->prev_;
    node->next_ = node->prev_ = nullptr;
    node->owner_ = nullptr;
    return true;
}

void ResourceList::releaseAll() {
    // The next link is read first: a node may leave the list as it releases.
    ResourceListNode* node = first();
    while (node) {
        ResourceListNode* next = node->next_;
        node->release();
        node = next;
    }
}

bool ResourceList::restoreAll() {
    for (ResourceListNode* node = first(); node; node = node->next_)
        if (!node->restore())
            return false;
    return true;
}

uint64_t ResourceList::totalSize() const {
    uint64_t total = 0;
    for (ResourceListNode* node = first(); node; node = node->next_)
        total += node->size();
    return total;
}

}  // namespace tuvo
