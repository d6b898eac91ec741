#include "player/net/PendingCall.h"

namespace tuvo {

PendingCall* PendingCall::find(PendingCall* list, uint32_t id) {
    for (PendingCall* p = list; p; p = p->next)
        if (p->transactionId == id)
            return p;
    return nullptr;
}

std::unique_ptr<PendingCall> PendingCall::take(PendingCall** list, uint32_t id) {
    for (PendingCall** link = list; *link; link = &(*link)->next)
        if ((*link)->transactionId == id) {
            PendingCall* found = *link;
            *link = found->next;
            found->next = nullptr;
            return std::unique_ptr<PendingCall>(found);
        }
    return nullptr;
}

void PendingCall::clear(PendingCall** list) {
    while (PendingCall* p = *list) {
        *list = p->next;
        delete p;
    }
}

}  // namespace tuvo
