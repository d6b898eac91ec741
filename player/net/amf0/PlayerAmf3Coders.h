// The AMF3 coders of the player's owners (shared objects, connections,
// streams): the VM's coders with the player's own rules. Writing, a
// MovieClip is AMF3 undefined; reading, the typed vectors and the
// dictionary (markers 13 to 17) raise RangeError 2006 for content of SWF
// version 9 or lower, which had none.
#pragma once

#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/Amf3Writer.h"

namespace tuvo {

class PlayerTopScope;

class PlayerAmf3Writer final : public Amf3Writer {
public:
    PlayerAmf3Writer(PlayerTopScope* toplevel, DataWriter& destination);
    bool writeSpecial(ScriptValue value) override;

private:
    Traits* movieClipTraits_;
};

class PlayerAmf3Reader final : public Amf3Reader {
public:
    PlayerAmf3Reader(PlayerTopScope* toplevel, DataReader& source);
    bool readSpecial(uint8_t marker, ScriptValue* value) override;

private:
    int32_t swfVersion_;
};

}  // namespace tuvo
