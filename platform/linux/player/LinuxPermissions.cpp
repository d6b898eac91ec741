/*
 * Keeps the state of permission requests and answers them from a settings text or, where it is
 * silent, from defaults. A kind goes from unknown to pending in request(), and settle() then
 * stores its answer, which status() reads. Each of these methods first maps the camera's second
 * form to the first, so both share one state.
 */
#include "platform/linux/player/LinuxPermissions.h"

#include <dirent.h>

#include <cstring>
#include <sstream>

namespace tuvo {

namespace {

struct ResourceName {
    const char* name;
    int32_t kind;
};
constexpr ResourceName kResources[] = {
    {"camera", kPermissionCamera},
    {"microphone", kPermissionMicrophone},
    {"location", kPermissionLocation},
    {"photos", kPermissionPhotoLibrary},
};

}  // namespace

bool linuxHasVideoCapture() {
    DIR* dir = opendir("/dev");
    if (!dir)
        return false;
    bool found = false;
    while (dirent* e = readdir(dir))
        if (std::strncmp(e->d_name, "video", 5) == 0) {
            found = true;
            break;
        }
    closedir(dir);
    return found;
}

bool LinuxPermissions::parseSettings(const std::string& settings, std::map<int32_t, int32_t>* answers,
                                     std::string* error) {
    std::stringstream in(settings);
    std::string pair;
    while (std::getline(in, pair, ',')) {
        if (pair.empty())
            continue;
        size_t eq = pair.find('=');
        // For "camera=denied" eq is 6, giving "camera" and "denied". Without "=", substr takes the
        // whole pair as the resource and the status is left empty.
        std::string resource = pair.substr(0, eq);
        std::string status = eq == std::string::npos ? "" : pair.substr(eq + 1);
        int32_t kind = 0;
        for (const ResourceName& r : kResources)
            if (resource == r.name)
                kind = r.kind;
        int32_t code = permissionStatusFromName(status.c_str());
        // Kind 0 means no resource matched. The unknown code alone cannot tell a bad status from
        // the word "unknown" itself, so the text is compared as well. Pairs before a refused one
        // have already been stored in answers; for a resource named twice, the later pair wins.
        if (kind == 0 || (code == kPermissionUnknown && status != "unknown")) {
            if (error)
                *error = "unknown permission setting \"" + pair +
                         "\" (camera, microphone, location or photos = granted, denied, onlyWhenInUse or unknown)";
            return false;
        }
        (*answers)[kind] = code;
    }
    return true;
}

LinuxPermissions::LinuxPermissions(const std::string& settings, bool hasCamera) : hasCamera_(hasCamera) {
    parseSettings(settings, &answers_, nullptr);
}

int32_t LinuxPermissions::canonicalKind(int32_t kind) {
    return kind == kPermissionCameraSecondForm ? kPermissionCamera : kind;
}

int32_t LinuxPermissions::answerFor(int32_t kind) const {
    // A setting comes before what the machine has: "camera=granted" answers granted even where
    // hasCamera_ is false.
    auto it = answers_.find(kind);
    if (it != answers_.end())
        return it->second;
    switch (kind) {
    case kPermissionCamera:
        return hasCamera_ ? kPermissionGranted : kPermissionDenied;
    case kPermissionMicrophone:
    case kPermissionPhotoLibrary:
        return kPermissionGranted;
    default:
        // Location: no position service is asked on the user's behalf
        // unless a setting grants it.
        return kPermissionDenied;
    }
}

int32_t LinuxPermissions::status(int32_t kind) {
    kind = canonicalKind(kind);
    if (kind == kPermissionAlwaysGranted)
        return kPermissionGranted;
    auto it = status_.find(kind);
    return it == status_.end() ? kPermissionUnknown : it->second;
}

void LinuxPermissions::request(int32_t kind) {
    kind = canonicalKind(kind);
    bool known = false;
    for (const ResourceName& r : kResources)
        known = known || r.kind == kind;
    // Only a listed resource that is still unknown and not already pending counts as a new
    // request, so asking twice before settle() raises the count once.
    if (!known || status(kind) != kPermissionUnknown || pending_[kind])
        return;
    requests_[kind] += 1;
    pending_[kind] = true;
}

void LinuxPermissions::settle(int32_t kind) {
    kind = canonicalKind(kind);
    // Without a pending request nothing changes, so status() cannot leave unknown unless request()
    // came first. If the setting's answer is itself "unknown", the kind can be requested again
    // afterwards.
    if (!pending_[kind])
        return;
    pending_[kind] = false;
    status_[kind] = answerFor(kind);
}

int32_t LinuxPermissions::requestsMade(int32_t kind) const {
    auto it = requests_.find(canonicalKind(kind));
    return it == requests_.end() ? 0 : it->second;
}

}  // namespace tuvo
