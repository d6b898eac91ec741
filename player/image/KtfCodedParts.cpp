/*
 * Unpacks two kinds of coded payload into memory the caller can index: raw LZMA planes scattered
 * into a fixed byte range of each block, and JPEG XR images gathered into one integer sample
 * array. The LZMA path is a single call that touches the blocks last, after its checks. The JPEG
 * XR path parses the container, probes the codestream for tile rows, then decodes whole or by tile
 * row. The codec hands each macroblock to a callback, which finds its target through the host
 * data. The first macroblock sizes the shared array, so one tile row must finish before others run
 * in parallel.
 */
#include "player/image/KtfCodedParts.h"

#include <lzma.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "player/base/RowBands.h"
#include "player/image/jpegxr/JxrCodec.h"
#include "player/image/jpegxr/JxrContainer.h"

namespace tuvo {

bool unpackKtfLzmaField(KtfPart part, size_t count, size_t elementBytes, uint8_t* blocks, size_t blocksSize,
                        size_t blockBytes, size_t offset) {
    // The capacity test divides instead of multiplying, so a huge count cannot wrap past it. With
    // 1600 bytes of 16-byte blocks, a count of 100 passes and 101 is refused.
    if (part.length < 5 || offset + elementBytes > blockBytes || count > blocksSize / blockBytes)
        return false;
    size_t unpackedSize = count * elementBytes;
    std::vector<uint8_t> unpacked(unpackedSize);
    // A raw stream does not describe its own filters, so the chain is built here, closed by the
    // LZMA_VLI_UNKNOWN entry.
    lzma_filter filters[2] = {};
    filters[0].id = LZMA_FILTER_LZMA1;
    filters[1].id = LZMA_VLI_UNKNOWN;
    if (lzma_properties_decode(&filters[0], nullptr, part.data, 5) != LZMA_OK)
        return false;
    size_t in = 0, out = 0;
    lzma_ret r = lzma_raw_buffer_decode(filters, nullptr, part.data + 5, &in, size_t(part.length - 5),
                                        unpacked.data(), &out, unpackedSize);
    // The properties decoder allocated the options with malloc, as no allocator was given, so they
    // are freed here before any later return.
    std::free(filters[0].options);
    // The plane is a fixed number of bytes: a stream that ends early fails;
    // one that has more is cut there (the output is full).
    if (out != unpackedSize || (r != LZMA_OK && r != LZMA_STREAM_END && r != LZMA_BUF_ERROR))
        return false;
    // For 4-byte elements at offset 4 of 8-byte blocks, element 2 lands in bytes 20 to 23.
    for (size_t i = 0; i < count; ++i)
        std::memcpy(blocks + i * blockBytes + offset, unpacked.data() + i * elementBytes, elementBytes);
    return true;
}

namespace {

// Lives for one codec run, so failed belongs to one thread while out is shared. The image size
// here may be smaller than that of out.
struct PartSink {
    KtfJxrSamples* out;
    int32_t imageWidth, imageHeight;
    bool failed = false;
};

void writeKtfMacroblock(JxrCodec* codec, int32_t column, int32_t row, int32_t* block) {
    auto* sink = static_cast<PartSink*>(codec->hostData());
    if (!sink)
        return;
    KtfJxrSamples& out = *sink->out;
    int samples = codec->samplesPerPixel();
    // Zero channels means no block has arrived yet; after that, a block with another sample count
    // would break the array's layout.
    if (samples <= 0 || (out.channels && samples != out.channels)) {
        sink->failed = true;
        return;
    }
    if (!out.channels) {
        out.channels = samples;
        out.samples.assign(size_t(out.width) * size_t(out.height) * size_t(samples), 0);
    }
    // A windowed codestream's top and left margins are coded, not shown.
    int64_t x0 = int64_t(column) * 16 - codec->marginLeft_, y0 = int64_t(row) * 16 - codec->marginTop_;
    for (int j = 0; j < 16; ++j) {
        int64_t y = y0 + j;
        if (y < 0 || y >= sink->imageHeight)
            continue;
        for (int i = 0; i < 16; ++i) {
            int64_t x = x0 + i;
            if (x < 0 || x >= sink->imageWidth)
                continue;
            // The row step is the expected width, not the image's own. At width 32 with 3 samples,
            // pixel (3, 2) starts at (64 + 3) * 3 = 201.
            int32_t* d = out.samples.data() + (size_t(y) * size_t(out.width) + size_t(x)) * size_t(samples);
            std::memcpy(d, block + (j * 16 + i) * samples, sizeof(int32_t) * size_t(samples));
        }
    }
}

}  // namespace

bool decodeKtfJxrPlane(KtfPart part, int format, int32_t width, int32_t height, KtfJxrSamples& out,
                          BackgroundThreadPool* pool, int32_t* tileBands) {
    if (tileBands)
        *tileBands = 1;
    // Clears results of an earlier decode, since leftover channels would stop the first block from
    // sizing the array.
    out = KtfJxrSamples();
    out.width = width;
    out.height = height;
    if (part.length == 0 || part.length > uint64_t(INT32_MAX) || width <= 0 || height <= 0)
        return false;
    JxrContainer* container = JxrContainer::create();
    if (!container)
        return false;
    bool ok = container->readFromMemory(part.data, int32_t(part.length)) == 0 && container->imageCount() >= 1 &&
              container->pixelFormat(0) == format;
    uint32_t w = ok ? container->width(0) : 0, h = ok ? container->height(0) : 0;
    uint32_t offset = ok ? container->imageOffset(0) : 0, bytes = ok ? container->imageByteCount(0) : 0;
    uint8_t imageBands = ok ? container->imageBandPresence(0) : 0, alphaBands = ok ? container->alphaBandPresence(0) : 0;
    // Below 65536 each way whatever the caller expects: the samples are
    // held whole.
    ok = ok && container->errorCode() == 0 && w >= 1 && h >= 1 && w < 65536 && h < 65536 && w <= uint32_t(width) &&
         h <= uint32_t(height) &&
         offset < part.length && bytes <= part.length - offset && bytes > 0;
    // The values needed are already copied out, and the codestream is read from part.data, so the
    // container can go before either outcome.
    JxrContainer::destroy(container);
    if (!ok)
        return false;
    const uint8_t* codestream = part.data + offset;
    // Decodes one tile row (-1: all of them) with a codec of its own.
    auto decodeRows = [&](int32_t tileRow) {
        JxrCodec* codec = JxrCodec::create();
        if (!codec)
            return false;
        PartSink sink{&out, int32_t(w), int32_t(h)};
        codec->setHostData(&sink);
        codec->setOutputCallback(writeKtfMacroblock);
        codec->setup(format, w, h, false, imageBands, alphaBands, false);
        codec->selectTile(tileRow);
        // The callback returns nothing, so its failure is collected from the sink beside the
        // codec's own result.
        bool decoded = codec->decode(codestream, int32_t(bytes), 0) == 0 && !codec->errorState() && !sink.failed;
        JxrCodec::destroy(codec);
        return decoded;
    };
    // The header tells whether the codestream is cut into tile rows.
    uint32_t tileRows = 0;
    if (JxrCodec* probe = JxrCodec::create()) {
        probe->setup(format, w, h, false, imageBands, alphaBands, false);
        if (probe->decode(codestream, int32_t(bytes), 1) == 0 && probe->isTiled())
            tileRows = probe->tileRowCount();
        JxrCodec::destroy(probe);
    }
    // More than 16 tile rows is no error: the codestream is then decoded whole on this thread, as
    // it is when the probe fails.
    if (!pool || tileRows < 2 || tileRows > kMaxKtfTileRows) {
        // A decode that delivered no macroblock leaves channels at 0 and counts as failure.
        ok = decodeRows(-1) && out.channels > 0;
        return ok;
    }
    // The first tile row here fixes the samples' layout; the others share
    // the idle threads, each writing its own macroblocks.
    if (!decodeRows(0) || out.channels <= 0)
        return false;
    struct TileJob {
        const decltype(decodeRows)* decode;
        std::atomic<bool> failed{false};
    } job{&decodeRows};
    RowBandResult bands = runRowBands(
        pool, kTaskJpegXr1, int32_t(tileRows) - 1, kMaxKtfTileWorkers, ClaimScope::KeepOne, 1,
        [](void* data, int32_t first, int32_t end) {
            auto* j = static_cast<TileJob*>(data);
            // Band indexes start after the row already decoded: with 4 tile rows, indexes 0 to 2
            // stand for tile rows 1 to 3. A failed row does not stop the others, so out may be
            // partly filled when the answer is false.
            for (int32_t row = first; row < end; ++row)
                if (!(*j->decode)(row + 1))
                    j->failed.store(true, std::memory_order_relaxed);
        },
        &job);
    if (tileBands)
        *tileBands = bands.bands;
    return !job.failed.load(std::memory_order_relaxed);
}

}  // namespace tuvo
