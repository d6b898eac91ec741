// The JPEG XR decoder over arbitrary bytes: as a container file (image and
// alpha codestreams) and as a bare codestream. Besides memory safety: a
// decode returns exactly the error word the context keeps, no block is
// delivered outside the image's macroblocks, and every block holds the
// samples per pixel the codec reports (the host reads them all, so a block
// smaller than that is an over-read the sanitizer sees).
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzCheck.h"
#include "player/image/jpegxr/JxrCodec.h"
#include "player/image/jpegxr/JxrContainer.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

void onBlock(JxrCodec* codec, int32_t column, int32_t row, int32_t* block)
{
    check(column >= 0 && row >= 0);
    check(static_cast<uint32_t>(column) * 16 < codec->codedWidth());
    check(static_cast<uint32_t>(row) * 16 < codec->codedHeight());
    int samples = codec->samplesPerPixel();
    check(samples >= codec->channelCount() && samples <= codec->channelCount() + 2);
    int32_t sum = 0;
    for (int i = 0; i < 256 * samples; i++)
        sum ^= block[i];
    volatile int32_t sink = sum;
    (void)sink;
}

void decode(const uint8_t* data, size_t size, int format, uint32_t width, uint32_t height, bool alphaSeparate)
{
    JxrCodec* codec = JxrCodec::create();
    if (!codec)
        return;
    // Keep the fuzzer's memory small: at most a 512 x 512 image.
    codec->setPixelLimit(512 * 512);
    codec->setOutputCallback(onBlock);
    if (format >= 0)
        codec->setup(format, width, height, alphaSeparate, 255, 255, false);
    if (size > 0 && (data[0] & 1))
        codec->selectTile(data[0] >> 4);
    int32_t result = codec->decode(data, static_cast<int32_t>(size), 0);
    check(result == codec->errorCode());
    JxrCodec::destroy(codec);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    JxrContainer* container = JxrContainer::create();
    if (!container)
        return 0;
    if (container->readFromMemory(data, static_cast<int32_t>(size)) == 0 && container->imageCount() > 0) {
        int format = container->pixelFormat(0);
        uint32_t width = container->width(0), height = container->height(0);
        uint32_t offset = container->imageOffset(0), count = container->imageByteCount(0);
        uint32_t alphaOffset = container->alphaOffset(0), alphaCount = container->alphaByteCount(0);
        if (container->errorCode() == 0 && offset < size) {
            size_t available = size - offset;
            decode(data + offset, count < available ? count : available, format, width, height, alphaOffset != 0);
            if (alphaOffset && alphaOffset < size) {
                available = size - alphaOffset;
                decode(data + alphaOffset, alphaCount < available ? alphaCount : available, -1, 0, 0, false);
            }
        }
    }
    JxrContainer::destroy(container);
    decode(data, size, -1, 0, 0, false);
    return 0;
}
