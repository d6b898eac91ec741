#include "player/api/media/StreamSoundLoopBack.h"

#include "platform/linux/port/PlatformClock.h"
#include "player/media/MediaMessage.h"
#include "player/sound/MixerStreamSoundOutput.h"
#include "player/sound/PlayerSoundState.h"
#include "player/sound/StreamSoundPlayer.h"

namespace tuvo {

StreamSoundLoopBack::StreamSoundLoopBack(CorePlayer* player) {
    // The mixer and the player's sound service (which advances a clocked
    // output every tick) are made here, on the main thread, before the
    // capture thread's first block opens the output.
    soundStateOf(player);
    mixerOf(player);
    // The player-wide transform is the main thread's to change, and the
    // blocks come on the capture thread: it is not applied here.
    player_ = std::make_unique<StreamSoundPlayer>(
        [player]() -> std::unique_ptr<StreamSoundOutput> { return std::make_unique<MixerStreamSoundOutput>(player); },
        nullptr);
}

StreamSoundLoopBack::~StreamSoundLoopBack() = default;

void StreamSoundLoopBack::addBlock(std::unique_ptr<MediaMessage> message) {
    player_->addBlock(std::move(message), getMillisecondTimer());
}

}  // namespace tuvo
