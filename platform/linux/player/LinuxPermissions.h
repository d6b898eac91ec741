// Consent on Linux: there is no prompt, so the application's settings
// answer. Each kind reads "unknown" until script asks; the answer to the
// request (settle, which the script classes call a frame later, as a prompt
// answers while the player runs on) is the setting's (by default "granted" for a resource this
// machine has, "denied" for one it lacks). A setting is a list of
// "resource=status" pairs (camera, microphone, location, photos; status
// names as PermissionStatus has them), e.g. "camera=denied,location=granted".
#pragma once

#include <map>
#include <string>

#include "player/core/DevicePermissions.h"

namespace tuvo {

class LinuxPermissions final : public DevicePermissions {
public:
    // The answers of the settings text; resources it does not name answer
    // by what the machine has (hasCamera: a video capture device).
    LinuxPermissions(const std::string& settings, bool hasCamera);
    // A text that is no such list (an unknown resource or status) is
    // refused with a message for the user.
    static bool parseSettings(const std::string& settings, std::map<int32_t, int32_t>* answers, std::string* error);

    int32_t status(int32_t kind) override;
    void request(int32_t kind) override;
    void settle(int32_t kind) override;
    int32_t requestsMade(int32_t kind) const override;

private:
    // The kind a request stands for (the camera's two forms are one).
    static int32_t canonicalKind(int32_t kind);
    int32_t answerFor(int32_t kind) const;

    std::map<int32_t, int32_t> answers_;
    std::map<int32_t, int32_t> status_;
    std::map<int32_t, int32_t> requests_;
    std::map<int32_t, bool> pending_;
    bool hasCamera_;
};

// Whether the machine has a video capture device (/dev/video*).
bool linuxHasVideoCapture();

}  // namespace tuvo
