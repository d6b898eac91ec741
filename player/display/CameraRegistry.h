// The process's cameras, one CoreCamera per device of the platform's
// enumerator, named by index ("0", "1", ...) and shared by every player.
// The platform installs its enumerator at launch (the desktop's lists the
// Video4Linux2 capture devices); without one the process has the headless
// shell's synthetic camera.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tuvo {

class PlatformCamera;
class CoreCamera;

class CameraEnumerator {
public:
    virtual ~CameraEnumerator() = default;
    // The devices there are now, each made afresh.
    virtual std::vector<std::unique_ptr<PlatformCamera>> enumerate() = 0;
};

class SyntheticCameraEnumerator final : public CameraEnumerator {
public:
    std::vector<std::unique_ptr<PlatformCamera>> enumerate() override;
};

class CameraRegistry {
public:
    static CameraRegistry& instance();

    // Only while no camera exists (null: the synthetic one).
    void setEnumerator(std::unique_ptr<CameraEnumerator> enumerator);
    // The camera of an index text; the list is made on first use.
    CoreCamera* find(const std::string& name);
    // The cameras in index order.
    std::vector<CoreCamera*> cameras();
    // Lists the devices again: a device whose display name a camera has
    // keeps that camera (renamed to its new index); cameras of vanished
    // devices are retired (kept, without an index name) and handed back.
    std::vector<CoreCamera*> rescan();
    // Destroys every camera while no player uses them (a test starts
    // afresh).
    void clear();

private:
    void ensureListed();

    std::mutex lock_;
    std::unique_ptr<CameraEnumerator> enumerator_;
    bool listed_ = false;
    std::vector<std::unique_ptr<CoreCamera>> cameras_;
    std::vector<std::unique_ptr<CoreCamera>> retired_;
};

}  // namespace tuvo
