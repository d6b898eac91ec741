// What the stream's queues report of their lists of messages (each list
// oldest first, holding unique_ptr<MediaMessage>): the bytes, and the span
// from the oldest to the newest stamp, 1 for a span of zero and 0 for no
// message at all. The callers hold their own locks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace tuvo {

template <class List>
double messageListBytes(const List& list) {
    double bytes = 0;
    for (const auto& m : list)
        bytes += m->length();
    return bytes;
}

// Over lists [begin, end): the newest tail minus the oldest head.
template <class ListIterator>
uint32_t messageListsSpan(ListIterator begin, ListIterator end) {
    bool any = false;
    uint32_t first = 0, last = 0;
    for (ListIterator it = begin; it != end; ++it) {
        if (it->empty())
            continue;
        first = any ? std::min(first, it->front()->timestamp()) : it->front()->timestamp();
        last = any ? std::max(last, it->back()->timestamp()) : it->back()->timestamp();
        any = true;
    }
    if (!any)
        return 0;
    return last > first ? last - first : 1;
}

template <class List>
uint32_t messageListSpan(const List& list) {
    return messageListsSpan(&list, &list + 1);
}

}  // namespace tuvo
