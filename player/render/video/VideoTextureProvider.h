// What a video decoder writes its pictures into when they go to a texture
// rather than to a Video: the frames of a Stage3D video texture. A decode
// thread takes a free frame, writes the picture's planes into it and hands
// it over in a frame record; the player's thread makes it the texture's
// shown frame when the record's time comes, and gives it back when the
// record goes. Nothing here touches GL: the frames are uploaded at the
// texture's next draw, on the thread that owns the GL context.
//
// The texture's owner holds the provider through a shared pointer and
// retires it when the texture goes; a source holds it weakly and each
// record that holds a frame strongly, so a texture disposed while a
// decoder writes, or while records still hold its frames, lives on
// (without its GL names) until the last record goes, and takes no new
// picture.
#pragma once

#include <atomic>
#include <cstdint>

namespace tuvo {

// A frame of the provider (opaque to the decoders).
class VideoFramePlanes;

class VideoTextureProvider {
public:
    virtual ~VideoTextureProvider() = default;
    // Any thread: a free frame holding a copy of a 4:2:0 picture of
    // width x height (luma, Cb and Cr planes with their strides); null
    // when every frame is in use, or for a size or stride the texture
    // refuses. The frame stays the caller's until releaseFrame.
    virtual VideoFramePlanes* frameFor(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t lumaStride,
                                       int32_t chromaStride, int32_t width, int32_t height) = 0;
    // Any thread: the caller lets go of a frame. A frame shown stays the
    // texture's until another is shown.
    virtual void releaseFrame(VideoFramePlanes* frame) = 0;
    // The player's thread: the frame becomes the texture's shown frame.
    // False when it is not one of this provider's.
    virtual bool showFrame(VideoFramePlanes* frame) = 0;

    // The texture went (its owner disposed it): sources hand it no new
    // picture, while the records that hold its frames give them back as
    // before.
    void retire() { retired_.store(true, std::memory_order_release); }
    bool retired() const { return retired_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> retired_{false};
};

}  // namespace tuvo
