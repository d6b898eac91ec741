// The security context a legacy clip belongs to, for the checks of the
// legacy classes that act on clips (Sound, colour control).
#pragma once

namespace tuvo {

class SecurityContext;
class Timeline;

// The context of the clip's legacy object when it was given one, else that
// of the clip's movie; null without either.
SecurityContext* legacyClipContext(Timeline* clip);

}  // namespace tuvo
