// Script values on their way to and from a profiler. A script value sent
// as a metric, a span's value or a command's result is serialized at once
// by the player's AMF3 object coder (class aliases, sealed and dynamic
// members, the dense and associative parts of arrays, typed vectors,
// dictionaries, shared objects written once), while scripts may still run
// (getters, dynamic property writers); the session later copies those
// bytes into its stream without running any script code. A value the coder
// refuses (it raised an error) is sent as null, as are undefined,
// functions and movie clips.
//
// The other way, a request's parameters become script values: the simple
// kinds, Arrays of their dense values and Objects of their members (a
// value met twice becomes one script object); kinds scripts cannot take
// from here become undefined.
#pragma once

#include <cstdint>
#include <vector>

#include "player/telemetry/TlmValue.h"
#include "vm/core/ScriptValue.h"

namespace tuvo {

class PlayerTopScope;
class Toplevel;
struct TlmReadValue;

class ScriptTlmValue final : public TlmVariant {
public:
    // Serializes value in the code context of toplevel (inside the VM).
    ScriptTlmValue(PlayerTopScope* toplevel, ScriptValue value);
    void write(TlmWriter& writer) const override;
    // The AMF3 bytes of the value (empty when the coder refused it).
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// A script value as a profiler receives it (serialized at once).
ScriptTlmValue scriptValueToTlm(PlayerTopScope* toplevel, ScriptValue value);
ScriptValue tlmToScriptValue(const TlmReadValue& value, Toplevel* toplevel);

}  // namespace tuvo
