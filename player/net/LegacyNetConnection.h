// What the legacy NetConnection's natives (LegacyNetConnection.cpp) offer
// the other legacy network classes: whether an object is a NetConnection
// connected to null (the streams of the legacy NetStream play local files
// and downloads on it), and the delivery of a status report to a legacy
// object's "onStatus", with System.onStatus hearing an error nobody heard.
#pragma once

#include "player/legacy/Raz1Value.h"

namespace tuvo {

class CorePlayer;
class Raz1Object;

// A NetConnection object whose connect(null) holds.
bool isLegacyNullConnection(CorePlayer* player, Raz1Object* connection);

// Calls target's "onStatus" with info (an object); when the target has
// none and info's "level" is "error", System's (or the global object's)
// "onStatus" hears it instead. Runs in the target's security context.
void dispatchLegacyStatus(CorePlayer* player, Raz1Object* target, Raz1Value info);

}  // namespace tuvo
