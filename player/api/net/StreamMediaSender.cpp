/*
 * Carries what an attached camera and microphone deliver onto a publishing stream. Both devices
 * write into one shared StreamPublisher, which server statuses open and close, and netTick empties
 * it once per network step. Without a buffer time the messages leave through take(); with one, the
 * channel pulls them through the two BufferSource objects, or netTick hands them over itself.
 * Devices are remembered by serial number and looked up again before they are let go. The native
 * functions at the end check the permission, then attach or detach.
 */
#include "player/api/net/StreamMediaSender.h"

#include "PlayerClassNumbers.h"
#include "player/api/device/PermissionManagerObject.h"
#include "player/api/media/CameraList.h"
#include "player/api/media/CameraObject.h"
#include "player/api/media/CoreMicrophone.h"
#include "player/api/media/MicrophoneList.h"
#include "player/api/media/MicrophoneObject.h"
#include "player/api/media/PlayerCamera.h"
#include "player/api/net/NetStreamObject.h"
#include "player/api/net/StreamPublisher.h"
#include "player/core/CorePlayer.h"
#include "player/core/DevicePermissions.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerTopScope.h"
#include "player/media/MediaMessage.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

// Shares ownership of the publisher, so a source the channel still holds can be asked after the
// sender is destroyed. The stream is a plain pointer, which senderGone must clear before the
// stream can go.
class StreamMediaSender::BufferSource final : public NetOutputSource {
public:
    BufferSource(std::shared_ptr<StreamPublisher> publisher, PublishingStream* stream, StreamPublishBuffer::Kind kind)
        : publisher_(std::move(publisher)), stream_(stream), kind_(kind) {}
    std::unique_ptr<MediaMessage> takeOutput() override {
        // Tested before the pull, so an orphaned source takes nothing out of the buffer.
        if (!stream_)
            return nullptr;
        std::unique_ptr<MediaMessage> m = publisher_->takeBuffered(kind_);
        return m ? stream_->asSent(std::move(m)) : nullptr;
    }
    void senderGone() { stream_ = nullptr; }

private:
    std::shared_ptr<StreamPublisher> publisher_;
    PublishingStream* stream_;
    StreamPublishBuffer::Kind kind_;
};

// The clock captures the player and not the sender, because the publisher is shared and may
// outlive this object. Its milliseconds are cut to 32 bits, so they wrap after about 49.7 days.
// publisher_ is declared before the two sources, which copy it.
StreamMediaSender::StreamMediaSender(CorePlayer* player, PublishingStream* stream)
    : player_(player),
      stream_(stream),
      publisher_(std::make_shared<StreamPublisher>(
          [player] { return uint32_t(int64_t(player->platform().currentTimeMs())); })),
      sound_(std::make_shared<BufferSource>(publisher_, stream, StreamPublishBuffer::kSound)),
      pictures_(std::make_shared<BufferSource>(publisher_, stream, StreamPublishBuffer::kPictures)) {
    netStateOf(player).addStep(this);
}

StreamMediaSender::~StreamMediaSender() {
    // The channel may still hold both sources, so they lose their stream pointer first.
    sound_->senderGone();
    pictures_->senderGone();
    if (PlayerNetState* state = existingNetStateOf(player_))
        state->removeStep(this);
    // A closing player has let its devices go already.
    if (!player_->isClosing()) {
        detachCamera();
        detachMicrophone();
    }
    // Empties the queue and the buffer, and makes the publisher drop whatever a holder still
    // delivers to it.
    publisher_->setSending(false);
}

void StreamMediaSender::detachCamera() {
    if (cameraSerial_ == 0)
        return;
    // The camera may have left the list since it was attached; the lookup then finds nothing and
    // only the serial is cleared.
    if (PlayerCamera* camera = cameraListOf(player_).find(cameraSerial_))
        camera->removeStream(publisher_.get());
    cameraSerial_ = 0;
}

void StreamMediaSender::detachMicrophone() {
    if (microphoneSerial_ == 0)
        return;
    // The microphone knows this consumer by the sender's address, the key given in
    // attachMicrophone, whereas the camera knows the publisher.
    if (CoreMicrophone* microphone = microphoneListOf(player_).find(microphoneSerial_))
        microphone->removeLocalConsumer(this);
    microphoneSerial_ = 0;
}

void StreamMediaSender::attachCamera(PlayerCamera* camera) {
    if (camera && camera->serial() == cameraSerial_)
        return;
    // Only one serial is kept, so the old camera must go before the new one is stored. With null
    // this is all that happens.
    detachCamera();
    if (camera) {
        camera->addStream(publisher_);
        cameraSerial_ = camera->serial();
    }
}

void StreamMediaSender::attachMicrophone(CoreMicrophone* microphone) {
    // The same microphone keeps its place.
    if (microphone && microphone->serial() == microphoneSerial_)
        return;
    detachMicrophone();
    if (microphone) {
        microphone->addLocalConsumer(this, publisher_);
        microphoneSerial_ = microphone->serial();
    }
}

void StreamMediaSender::serverStatus(const std::string& code) {
    NetStreamCore* engine = stream_->publishingEngine();
    if (code == "NetStream.Publish.Start") {
        // Restarts the stamps, so the first sound and the first picture after each start are both
        // sent with time 0.
        publisher_->setSending(true, stream_->serverStreamId());
        if (engine)
            engine->startPublishClock();
    } else if (code == "NetStream.Unpublish.Success" || code == "NetStream.Publish.BadName") {
        stop();
    }
}

// The devices stay attached: a later start status sends from them again without a new attach call.
void StreamMediaSender::stop() {
    publisher_->setSending(false);
    if (NetStreamCore* engine = stream_->publishingEngine())
        engine->stopPublishClock();
}

void StreamMediaSender::setBufferTime(uint32_t ms) { publisher_->setBufferTime(ms); }

void StreamMediaSender::netTick() {
    // The stream's time moves on as the devices deliver, and its frame
    // rate counts the camera's pictures.
    StreamPublisher::Captured captured = publisher_->takeCaptured();
    // Two pictures and some sound since the last step give one Delivery mark and two Picture
    // marks; with nothing captured the engine is not even looked up.
    if (NetStreamCore* engine = captured.any ? stream_->publishingEngine() : nullptr) {
        engine->markClock(NetStreamCore::ClockMark::Delivery);
        for (int32_t i = 0; i < captured.pictures; ++i)
            engine->markClock(NetStreamCore::ClockMark::Picture);
    }
    // Filled only while the stream has no buffer time; the messages go out in the order they were
    // delivered.
    for (std::unique_ptr<MediaMessage>& m : publisher_->take())
        stream_->sendMediaMessage(std::move(m));
    // The buffer's messages: taken by the channel's transport as it sends,
    // or handed over while few wait there.
    if (!stream_->feedChannelFrom(sound_, pictures_))
        while (stream_->unsentMessages() < kMaxUnsent) {
            // Takes the next message of either kind. With one message already waiting, at most
            // three more go over if none of them is sent meanwhile.
            std::unique_ptr<MediaMessage> m = publisher_->takeBuffered();
            if (!m)
                break;
            stream_->sendMediaMessage(std::move(m));
        }
    // Last: a listener may close the stream.
    for (const char* code : publisher_->bufferEvents())
        if (!stream_->localStatus(code))
            return;
}

}  // namespace tuvo

namespace tuvo {

// The devices are the user's: attaching one needs the permission, as a
// Video's attachCamera does.
// A disposed stream takes no device.
ScriptValue native_NetStream_attachCamera(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Null or undefined only detaches, so it asks for no permission.
    if (!isNullOrUndefined(argv[1]))
        requireDevicePermission(env, kPermissionCamera, "Camera", RequiredGrant::Always);
    auto* stream = static_cast<NetStreamObject*>(objectOf(argv[0]));
    if (!stream->detached())
        stream->mediaSender().attachCamera(findPlayerCamera(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_NetStream_attachAudio(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptValue microphone = argv[1];
    if (!isNullOrUndefined(microphone))
        requireDevicePermission(env, kPermissionMicrophone, "Microphone", RequiredGrant::Always);
    auto* stream = static_cast<NetStreamObject*>(objectOf(argv[0]));
    auto* top = static_cast<PlayerTopScope*>(stream->toplevel());
    ClassClosure* microphones = top ? top->playerClass(kPlayerMicrophone) : nullptr;
    CoreMicrophone* m = nullptr;
    // The instance test guards the cast below. Any other value leaves m null, which detaches the
    // current microphone.
    if (isObjectValue(microphone) && !isNull(microphone) && microphones && microphones->isInstance(microphone))
        m = static_cast<MicrophoneObject*>(objectOf(microphone))->coreMicrophone();
    // Tested before mediaSender(), which makes the sender on first use.
    if (!stream->detached())
        stream->mediaSender().attachMicrophone(m);
    return kUndefinedValue;
}

}  // namespace tuvo
