/*
 * Looks a command name up in a small fixed table and gives its enum value.
 */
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
    // strcasecmp must not be given null, so a missing name ends here.
    if (!name)
        return Named::Other;
    // Whole names are compared: "PLAY2" passes over play and gives Play2.
    for (const Entry& e : kNames)
        if (strcasecmp(name, e.name) == 0)
            return e.command;
    return Named::Other;
}

}  // namespace tuvo
