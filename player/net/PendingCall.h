// A call that waits for its answer: the transaction id written into the
// call, and (in the front's subclass) the responder that hears the answer.
// Records live outside the collector as roots scanned conservatively (the
// responder field of a subclass keeps its object alive), in a list of the
// connection newest first, until their answer arrives or the connection
// closes.
#pragma once

#include <cstdint>
#include <memory>

#include "vm/gc/RootRegion.h"

namespace tuvo {

struct PendingCall : RootRegion {
    // Whose record it is, by the value model its responder is held in:
    // each front reads only its own.
    enum class Front : uint8_t { Legacy, Script };
    PendingCall(GC* gc, uint32_t id, Front f) : RootRegion(gc), transactionId(id), front(f) {}

    uint32_t transactionId;
    const Front front;
    PendingCall* next = nullptr;

    // The first record of that id in the list, or null.
    static PendingCall* find(PendingCall* list, uint32_t id);
    // Unlinks the first record of that id and hands it over (null when
    // there is none): its responder may run script that closes the
    // connection, which must not delete the record in use.
    static std::unique_ptr<PendingCall> take(PendingCall** list, uint32_t id);
    // Unlinks and deletes the first record of that id; whether there was one.
    static bool remove(PendingCall** list, uint32_t id) { return take(list, id) != nullptr; }
    // Deletes every record.
    static void clear(PendingCall** list);
};

}  // namespace tuvo
