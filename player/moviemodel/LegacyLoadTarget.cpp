// The legacy receivers of a load: the object a data load goes to (LoadVars,
// XML, loadVariables' object), which gets the text (Raz1LoadedData.h), and
// the Sound object of a loaded sound, which hears "onLoad".

#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/xml/Raz1LoadedData.h"
#include "player/movie/swf/RefCountedBuffer.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/security/SecurityContextTable.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

bool playerAlive(CorePlayer* player) { return player && !player->isClosing() && !player->isShutDown(); }

}  // namespace

void SwfMovie::setLoadTarget(Raz1Object* target) { loadTarget_.set(this, target); }

Raz1Object* SwfMovie::loadTarget() const { return static_cast<Raz1Object*>(loadTarget_.get()); }

void SwfMovie::setTargetNumber(const char* name, double value) {
    if (Raz1Object* target = loadTarget())
        target->setMemberNumber(name, value);
}

void SwfMovie::completeLoadTarget(bool success) {
    Raz1Object* target = loadTarget();
    Raz1Value argument = Raz1Value::undefined();
    if (success && dataEnd > 0 && reader.block && reader.block->data && playerAlive(player)) {
        int32_t version = player->runningSwfVersion();
        if (version < 6) {
            // The bytes as text of the version's encoding (the buffer keeps
            // spare bytes after the data for the NUL).
            reader.block->data[dataEnd] = 0;
            argument = player->raz1()->stringFromBytes(reinterpret_cast<const char*>(reader.block->data), version);
        } else {
            SecurityContextScope scope(player, target->securityContext());
            char* text = dataAsText(LoadedTextUse::OnData);
            argument = player->raz1()->stringFromBytes(text ? text : "", version);
            systemFree(text);
        }
    }
    // The data is not kept once it is a string.
    RefCountedBuffer::release(reader.block);
    RefCountedBuffer::ensure(reader.block, player ? player->collector() : nullptr);
    dataEnd = 0;
    if (playerAlive(player))
        deliverLoadedData(player, target, argument);
    loadTarget_.set(this, nullptr);
}

void SwfMovie::completeSoundTarget(bool success) {
    Raz1TargetRef* ref = soundTarget_;
    if (!ref || !playerAlive(player))
        return;
    if (Raz1Object* sound = ref->resolve(TargetAccess::Check))
        callWithOneArgument(player, sound, "onLoad", Raz1Value::fromBool(success));
}

}  // namespace tuvo
