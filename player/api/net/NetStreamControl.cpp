#include "player/api/net/NetStreamControl.h"

#include <strings.h>

#include <iterator>

namespace tuvo {

NetStreamControl::Named NetStreamControl::commandNamed(const char* name) {
    struct Entry {
        const char* name;
        Named command;
    };
    static constexpr Entry kNames[] = {{"play", Named::Play},   {"play2", Named::Play2},
                                       {"loadMetadata", Named::LoadMetadata},
                                       {"seek", Named::Seek},   {"pause", Named::Pause},
                                       {"publish", Named::Publish}};
    if (!name)
        return Named::Other;
    for (const Entry& e : kNames)
        if (strcasecmp(name, e.name) == 0)
            return e.command;
    return Named::Other;
}

void NetStreamControl::runNamed(NetStreamControl& control, Named command, StreamCall& call) {
    switch (command) {
    case Named::Play: control.play(call); break;
    case Named::Play2: control.play2(call); break;
    case Named::LoadMetadata: control.loadMetadata(call); break;
    case Named::Seek: control.seek(call); break;
    case Named::Pause: control.pause(call); break;
    case Named::Publish: control.publish(call); break;
    case Named::Other: control.serverCommand(call); break;
    }
}

}  // namespace tuvo
