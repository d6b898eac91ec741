// The platform application object on Linux: it owns the process globals
// (whose configuration files come from the application directory) and the
// player, made over the host's collector.
#include <memory>

#include "platform/linux/player/LinuxFileSystem.h"
#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/PlatformApplication.h"
#include "player/core/PlayerEntry.h"
#include "player/sound/ClockedAudioOutput.h"

namespace tuvo {

namespace {

class LinuxApplication final : public PlatformApplication {
public:
    LinuxApplication(const LaunchOptions& options, GC* collector)
        : files_(options.applicationDirectory, options.dataDirectory, options.applicationId),
          globals_(&files_, options.debugger, HeapOwnership::Shared) {
        globals_.setAudioOutputFactory(options.audioOutput ? options.audioOutput : [](CoreGlobals* g) -> SoundMixerCore* {
            return new ClockedAudioOutput(g, nullptr);
        });
        // The caller's use of the globals while the player is made; the
        // player holds its own.
        globals_.acquire();
        player_ = new PlatformPlayer(&globals_, collector, nullptr, options);
        globals_.release();
    }
    ~LinuxApplication() override { destroyPlayer(); }

    CoreGlobals* globals() override { return &globals_; }
    CorePlayer* player() override { return player_; }
    CorePlayer*& playerSlot() override { return player_; }
    void destroyPlayer() override {
        CorePlayer* p = player_;
        player_ = nullptr;
        if (p) {
            if (!p->isClosed())
                p->close();
            delete p;
        }
    }

private:
    LinuxFileSystem files_;
    CoreGlobals globals_;
    CorePlayer* player_ = nullptr;
};

}  // namespace

std::unique_ptr<PlatformApplication> createPlatformApplication(const LaunchOptions& options, GC* hostCollector) {
    return std::make_unique<LinuxApplication>(options, hostCollector);
}

}  // namespace tuvo
