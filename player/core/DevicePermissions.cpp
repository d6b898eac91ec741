/*
 * Maps permission codes to status strings and back through one table, and answers the status
 * content sees, weighing the content's API level before the platform is asked.
 */
#include "player/core/DevicePermissions.h"

#include <cstring>

#include "player/core/CorePlayer.h"

namespace tuvo {

namespace {

struct StatusName {
    int32_t code;
    const char* name;
};
constexpr StatusName kStatusNames[] = {
    {kPermissionUnknown, "unknown"},
    {kPermissionGranted, "granted"},
    {kPermissionOnlyWhenInUse, "onlyWhenInUse"},
    {kPermissionDenied, "denied"},
};

}  // namespace

const char* permissionStatusName(int32_t code) {
    for (const StatusName& s : kStatusNames)
        if (s.code == code)
            return s.name;
    return "unknown";
}

int32_t permissionStatusFromName(const char* name) {
    // A null name matches no row and ends as kPermissionUnknown.
    for (const StatusName& s : kStatusNames)
        if (name && std::strcmp(s.name, name) == 0)
            return s.code;
    return kPermissionUnknown;
}

int32_t devicePermissionStatus(CorePlayer* player, int32_t kind) {
    if (!player)
        return kPermissionUnknown;
    // Checked before the platform's object is fetched, so content at level 20 is granted even
    // where permissions() gives null.
    if (player->apiLevel() < kPermissionPromptApiLevel)
        return kPermissionGranted;
    DevicePermissions* permissions = player->platform().permissions();
    return permissions ? permissions->status(kind) : kPermissionUnknown;
}

}  // namespace tuvo
