/*
 * Turns the members of a script object's data into file bytes and back, and raises its status
 * events. writeData and readData are two halves of one layout and must change together: a u32
 * encoding, then a name, a value and a zero byte for each member. The peer is held weakly, so the
 * methods look it up anew and cope with its being gone. Looking with peekPeer does not keep the
 * peer alive, whereas get on the weak reference can mark it for the collector.
 */
#include "player/storage/sharedobjects/ScriptSharedObjectCore.h"

#include "player/api/events/ErrorDelivery.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/net/amf0/Amf0Format.h"
#include "player/net/amf0/RazAMF0Reader.h"
#include "player/net/amf0/RazAMF0Writer.h"
#include "player/storage/sharedobjects/SharedObjectObject.h"
#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/Amf3Writer.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"

namespace tuvo {

ScriptSharedObjectCore::ScriptSharedObjectCore(SharedObjectList* list, SharedObjectObject* peer)
    : SharedObjectCore(list), peer_(gcOf(peer)->getWeakRef(peer)) {}

ScriptSharedObjectCore::~ScriptSharedObjectCore() {
    // The peer may already be gone, or may have been given another core; that newer one must not
    // be cleared.
    if (SharedObjectObject* peer = peekPeer())
        if (peer->core() == this)
            peer->setCore(nullptr);
}

SharedObjectObject* ScriptSharedObjectCore::scriptPeer() const {
    // get can mark the peer, so code that just needs a look uses peekPeer.
    return static_cast<SharedObjectObject*>(peer_->get());
}

SharedObjectObject* ScriptSharedObjectCore::peekPeer() const {
    return static_cast<SharedObjectObject*>(peer_->peek());
}

bool ScriptSharedObjectCore::reviveIfUnreached() {
    void* peer = peer_->peek();
    // False covers two cases: the peer is gone, or it is already marked and needs no reviving.
    if (!peer || (gcBitsOf(peer) & GCBitMarked))
        return false;
    peer_->get();  // during presweep: marks it, and what it holds after it
    return true;
}

PlayerTopScope* ScriptSharedObjectCore::toplevel() const {
    SharedObjectObject* peer = peekPeer();
    return peer ? static_cast<PlayerTopScope*>(peer->toplevel()) : nullptr;
}

uint32_t ScriptSharedObjectCore::objectEncoding() const {
    SharedObjectObject* peer = peekPeer();
    // Without a peer the answer is 3, which writeData then puts at the head of its output.
    return peer ? peer->objectEncoding() : 3;
}

void ScriptSharedObjectCore::clearData() {
    SharedObjectObject* peer = peekPeer();
    if (!peer)
        return;
    PlayerTopScope* top = toplevel();
    peer->setData(static_cast<ObjectClass*>(top->objectClass())->createPlainObject());
    forgetSavedImage();
}

bool ScriptSharedObjectCore::writeData(RazAMF0Writer& writer) {
    SharedObjectObject* peer = peekPeer();
    AMF0OutputBuffer& out = writer.buffer();
    uint32_t encoding = objectEncoding();
    // Written before the data is checked, so a false result still leaves these four bytes in the
    // buffer.
    out.pushU32(encoding);
    ScriptObject* data = peer ? peer->data() : nullptr;
    if (!data)
        return false;
    ExecCore* core = writer.toplevel()->core();
    bool wrote = false;
    // Enumeration starts from index 0 and ends when 0 comes back.
    for (int32_t i = data->nextNameIndex(0); i > 0; i = data->nextNameIndex(i)) {
        ScriptValue v = data->nextValue(i);
        // Functions are left out; an object holding nothing else gives false, as an empty one
        // does.
        if (isObjectValue(v) && writer.toplevel()->functionClass()->isInstance(v))
            continue;
        // Names that are not strings, such as integer keys, are stored as their text.
        String* name = core->valueToString(data->nextName(i));
        if (encoding == 3) {
            writer.amf3().writeString(name);
            writer.amf3().writeValue(v);
        } else {
            writer.writeStringBody(name);
            writer.writeScriptValue(v);
        }
        // The state byte: local members are always in sync.
        out.pushByte(0);
        wrote = true;
    }
    return wrote;
}

void ScriptSharedObjectCore::readData(RazAMF0Reader& reader, size_t end) {
    SharedObjectObject* peer = peekPeer();
    AMF0OutputBuffer& in = reader.buffer();
    // Values are decoded by the encoding stored in the data, not the peer's current one. A number
    // other than 3 is read as AMF0.
    uint32_t encoding = in.readU32();
    // Reset even when there is no peer to fill.
    version = 0;
    if (!peer || !peer->data())
        return;
    ScriptValue data = peer->data()->toValue();
    PlayerTopScope* top = reader.toplevel();
    while (!in.error() && in.position() < end) {
        String* name;
        ScriptValue v;
        if (encoding == 3) {
            name = top->core()->internString(reader.amf3().readString());
            v = reader.amf3().readValue();
        } else {
            name = reader.readName();
            uint8_t marker;
            v = reader.readScriptValue(&marker);
            // An end marker in place of a value stops the reading, and the name read with it is
            // not stored.
            if (marker == kAmf0ObjectEnd)
                break;
        }
        in.readByte();  // the state byte: always 0 for a local object
        // Checked before storing, so a member cut short is not set; those read before it stay.
        if (in.error())
            break;
        setPublicPropertyLogged(top, data, name, v);
    }
}

void ScriptSharedObjectCore::onStatus(const char* code, const char* level, const char* description) {
    SharedObjectObject* peer = peekPeer();
    PlayerTopScope* top = toplevel();
    if (!peer || !top)
        return;
    ExecCore* core = top->core();
    ScriptObject* info = static_cast<ObjectClass*>(top->objectClass())->createPlainObject();
    auto put = [&](const char* key, const char* text) {
        // A null text leaves its property off the info object instead of setting it to null.
        if (text)
            top->setPublicProperty(info->toValue(), core->internStringLatin1(key),
                                   stringToValue(core->newStringFromUTF8CString(text)));
    };
    put("code", code);
    put("level", level);
    put("description", description);
    // Raised just for the dispatch, so code run by the event's listeners can be told apart from
    // other calls.
    inCallback = true;
    EventKind kind{peer->playerCore()->constantString(kPlayerStrNetStatus), false, false};
    dispatchNetStatusEvent(peer, kind, info);
    inCallback = false;
}

}  // namespace tuvo
