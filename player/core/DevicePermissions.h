// The device resources script asks consent for, and the platform's answers.
// The platform decides each status (Linux has no consent prompt: the
// application's settings answer); script classes turn a request into a
// "permissionStatus" event on a later frame, since a real prompt answers
// while the player runs on. Main thread only.
#pragma once

#include <cstdint>

namespace tuvo {

enum PermissionKind : int32_t {
    kPermissionLocation = 1,
    kPermissionMicrophone = 2,
    kPermissionCamera = 4,
    kPermissionAlwaysGranted = 8,
    kPermissionPhotoLibrary = 22,
    kPermissionCameraSecondForm = 50,
};

enum PermissionStatusCode : int32_t {
    kPermissionUnknown = 561,
    kPermissionGranted = 562,
    kPermissionOnlyWhenInUse = 563,
    kPermissionDenied = 564,
};

// The status string of a code ("unknown", "granted", "onlyWhenInUse",
// "denied"); "unknown" for any other code.
const char* permissionStatusName(int32_t code);
// The code of a status string; kPermissionUnknown for any other text.
int32_t permissionStatusFromName(const char* name);

class CorePlayer;

// Content whose API level (the player's SWF version limit) is below this
// predates consent prompts: every resource is granted to it.
constexpr int32_t kPermissionPromptApiLevel = 21;

// The status of a kind as content sees it: granted to content older than
// consent prompts, else the platform's answer (unknown without one).
int32_t devicePermissionStatus(CorePlayer* player, int32_t kind);

class DevicePermissions {
public:
    virtual ~DevicePermissions() = default;
    // The status of a kind now.
    virtual int32_t status(int32_t kind) = 0;
    // Asks for a kind whose status is unknown. Asking again while an answer
    // is pending asks nothing more; the count of requests the platform made
    // is kept.
    virtual void request(int32_t kind) = 0;
    // The answer to a pending request of the kind arrives: its status is
    // known from then on (nothing when none is pending).
    virtual void settle(int32_t kind) = 0;
    virtual int32_t requestsMade(int32_t kind) const = 0;
};

}  // namespace tuvo
