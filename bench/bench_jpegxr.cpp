// JPEG XR: decoding and encoding a 2048 x 2048 gray image with our codec and
// with the reference library (jxrlib) on the same file. The image is
// photo-like (smooth waves, edges and grain), so that every band carries
// coefficients; decoding and encoding are measured without and with the
// overlap filter (encoding also with both levels). The counters "vs_jxrlib"
// give our time over jxrlib's (below 1: faster).
#include <benchmark/benchmark.h>

#include "player/image/jpegxr/JxrCodec.h"
#include "player/image/jpegxr/JxrContainer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

// The reference library's headers define min and max as macros: last.
#include <JXRGlue.h>
#undef min
#undef max

using namespace tuvo;

namespace {

// Compares two JPEG XR codecs on one synthetic image, which pixels() builds once. Our codec
// exchanges samples through callbacks, supply for encoding and keep for decoding, one 16 x 16
// block at a time, while jxrlib works on whole buffers. The timing helpers return seconds, or -1
// on failure, and the benchmarks add these up for each codec. Both decoders read the files cached
// by file(), and their output has to match exactly. The side must stay a multiple of 16, because
// the callbacks do not clip blocks at the border.
constexpr uint32_t kSide = 2048;

const std::vector<uint8_t>& pixels()
{
    static std::vector<uint8_t> image = [] {
        std::vector<uint8_t> p(kSide * kSide);
        std::mt19937 random(3);
        for (uint32_t y = 0; y < kSide; y++)
            for (uint32_t x = 0; x < kSide; x++) {
                // The waves and the grain of -4 to 4 keep v between 24 and 232. The step of 30
                // below can lift it to 262, which is why it is clamped before the cast to a byte.
                double v = 128 + 60 * std::sin(x * 0.013 + y * 0.004) + 40 * std::cos(y * 0.021 - x * 0.006) +
                           static_cast<int>(random() % 9) - 4;
                // Brightens every fifth cell of a 97 x 61 grid, which gives sharp edges that do
                // not line up with the 16-pixel blocks.
                if ((x / 97 + y / 61) % 5 == 0)
                    v += 30;
                p[y * kSide + x] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
            }
        return p;
    }();
    return image;
}

// Column and row count blocks, not pixels, and the 256 samples go row by row. For column 2, row 1
// and j = 17 the pixel is x = 33, y = 17, at offset 17 * 2048 + 33 = 34849.
void supply(JxrCodec* codec, int32_t column, int32_t row, int32_t* block)
{
    const auto* p = static_cast<const uint8_t*>(codec->hostData());
    for (int j = 0; j < 256; j++)
        block[j] = p[(row * 16 + j / 16) * kSide + column * 16 + j % 16];
}

// `overlap`: the overlap filter mode of the file (0 none, 1 the first level,
// 2 both levels).
std::vector<uint8_t> encodeOurs(int overlap = 0)
{
    JxrContainer* container = JxrContainer::create();
    container->beginWrite();
    container->addImage();
    container->setPixelFormat(48);
    container->setImageSize(kSide, kSide);
    JxrMargins margins = {};
    JxrCodec* codec = JxrCodec::createForEncoding(kSide, kSide, &margins);
    codec->setInternalColorFormat(0, 1);
    codec->setExternalColorFormat(0);
    codec->setOutputBitDepth(1);
    codec->setLossless();
    codec->setOverlapMode(overlap);
    container->writeDirectory();
    codec->setInputCallback(supply);
    // The cast only fits the setter's parameter; supply reads the image through a const pointer
    // and never writes to it.
    codec->setHostData(const_cast<uint8_t*>(pixels().data()));
    std::vector<uint8_t> file;
    // Zero means success. The image is finished before the bytes are read, and they are copied out
    // because the container is destroyed below.
    if (codec->encode(container) == 0) {
        container->finishImage();
        file.assign(container->fileData(), container->fileData() + container->fileLength());
    }
    JxrCodec::destroy(codec);
    JxrContainer::destroy(container);
    return file;
}

// The first call encodes both files, whichever is asked for, so it has to happen outside timed
// code. Any overlap other than 0 selects the first-level file.
const std::vector<uint8_t>& file(int overlap = 0)
{
    static std::vector<uint8_t> plain = encodeOurs(0);
    static std::vector<uint8_t> overlapped = encodeOurs(1);
    return overlap ? overlapped : plain;
}

struct Sink {
    std::vector<uint8_t> out = std::vector<uint8_t>(kSide * kSide);
};

void keep(JxrCodec* codec, int32_t column, int32_t row, int32_t* block)
{
    auto* sink = static_cast<Sink*>(codec->hostData());
    // The file is gray: the first sample of each pixel.
    int samples = codec->samplesPerPixel();
    // The reverse of the mapping in supply. Samples of a pixel lie side by side in the block, so
    // with 3 a pixel, pixel 5 is read from block[15].
    for (int j = 0; j < 256; j++)
        sink->out[(row * 16 + j / 16) * kSide + column * 16 + j % 16] = static_cast<uint8_t>(block[j * samples]);
}

double decodeOurs(Sink& sink, int overlap)
{
    auto start = std::chrono::steady_clock::now();
    const std::vector<uint8_t>& f = file(overlap);
    JxrCodec* codec = JxrCodec::create();
    codec->setHostData(&sink);
    codec->setOutputCallback(keep);
    // The start is fixed here and not read from the file, so it fits only files laid out as
    // encodeOurs writes them. Of 1,000 bytes, decode gets the 909 from offset 90 on, without the
    // last one.
    int32_t result = codec->decode(f.data() + 90, static_cast<int32_t>(f.size() - 91), 0);
    JxrCodec::destroy(codec);
    if (result != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double decodeReference(Sink& sink, int overlap)
{
    auto start = std::chrono::steady_clock::now();
    PKImageDecode* decoder = nullptr;
    struct WMPStream* stream = nullptr;
    // jxrlib's memory stream takes a non-const pointer, so it works on a copy and the cached file
    // stays untouched. The copy is part of the measured time.
    std::vector<uint8_t> copy = file(overlap);
    if (PKImageDecode_Create_WMP(&decoder) != WMP_errSuccess)
        return -1;
    CreateWS_Memory(&stream, copy.data(), copy.size());
    // Stays -1 unless both steps succeed, so that a failure still reaches Release.
    double seconds = -1;
    if (decoder->Initialize(decoder, stream) == WMP_errSuccess) {
        PKRect rect = {0, 0, static_cast<I32>(kSide), static_cast<I32>(kSide)};
        if (decoder->Copy(decoder, &rect, sink.out.data(), kSide) == WMP_errSuccess)
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    decoder->Release(&decoder);
    return seconds;
}

double encodeReference(int overlap)
{
    auto start = std::chrono::steady_clock::now();
    std::vector<uint8_t> out(kSide * kSide * 2);
    std::vector<uint8_t> in = pixels();
    PKImageEncode* encoder = nullptr;
    struct WMPStream* stream = nullptr;
    if (PKImageEncode_Create_WMP(&encoder) != WMP_errSuccess)
        return -1;
    CreateWS_Memory(&stream, out.data(), out.size());
    CWMIStrCodecParam params;
    std::memset(&params, 0, sizeof params);
    params.cfColorFormat = Y_ONLY;
    params.bdBitDepth = BD_LONG;
    // Maps the same 0, 1 and 2 that setOverlapMode takes, so that both encoders filter alike.
    params.olOverlap = overlap == 2 ? OL_TWO : overlap ? OL_ONE : OL_NONE;
    params.bfBitstreamFormat = SPATIAL;
    params.cChannel = 1;
    params.sbSubband = SB_ALL;
    // Quantizer 1 is jxrlib's lossless setting, the counterpart of setLossless in encodeOurs.
    params.uiDefaultQPIndex = 1;
    params.bUseHardTileBoundaries = 1;
    // 8bppGray
    PKPixelFormatGUID gray = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x08}};
    double seconds = -1;
    // The chain stops at the first step that fails. Format, size and resolution have to be set
    // before WritePixels, which encodes the image.
    if (encoder->Initialize(encoder, stream, &params, sizeof params) == WMP_errSuccess &&
        encoder->SetPixelFormat(encoder, gray) == WMP_errSuccess &&
        encoder->SetSize(encoder, kSide, kSide) == WMP_errSuccess &&
        encoder->SetResolution(encoder, 96, 96) == WMP_errSuccess &&
        encoder->WritePixels(encoder, kSide, in.data(), kSide) == WMP_errSuccess)
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    encoder->Release(&encoder);
    return seconds;
}

// Covers the whole of encodeOurs, including setting up the container and copying the file out.
double encodeTimed(int overlap)
{
    auto start = std::chrono::steady_clock::now();
    if (encodeOurs(overlap).empty())
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The loop runs both decoders, so the time the library reports is that of the two together; the
// counters hold the separate figures.
void BM_JpegXrDecode(benchmark::State& state)
{
    Sink ours, reference;
    int overlap = static_cast<int>(state.range(0));
    file(overlap); // encoded once, outside the timed decodes
    double oursTotal = 0, referenceTotal = 0;
    for (auto _ : state) {
        double a = decodeOurs(ours, overlap), b = decodeReference(reference, overlap);
        if (a < 0 || b < 0) {
            state.SkipWithError("decode failed");
            return;
        }
        oursTotal += a;
        referenceTotal += b;
    }
    // Compares the pictures left by the last iteration; a mismatch marks the benchmark as failed
    // even though every decode returned success.
    if (ours.out != reference.out)
        state.SkipWithError("decoders disagree");
    // A ratio of totals: 150 ms against 200 ms gives 0.75.
    state.counters["vs_jxrlib"] = oursTotal / referenceTotal;
    state.counters["ours_ms"] = oursTotal * 1000 / static_cast<double>(state.iterations());
    state.counters["jxrlib_ms"] = referenceTotal * 1000 / static_cast<double>(state.iterations());
}
// Argument: the overlap mode of the file.
BENCHMARK(BM_JpegXrDecode)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(0)->Arg(1);

void BM_JpegXrEncode(benchmark::State& state)
{
    int overlap = static_cast<int>(state.range(0));
    // Called for its side effect: it builds the image and encodes once, so that the first timed
    // encode does not include computing the pixels.
    file();
    double oursTotal = 0, referenceTotal = 0;
    for (auto _ : state) {
        double a = encodeTimed(overlap), b = encodeReference(overlap);
        if (a < 0 || b < 0) {
            state.SkipWithError("encode failed");
            return;
        }
        oursTotal += a;
        referenceTotal += b;
    }
    state.counters["vs_jxrlib"] = oursTotal / referenceTotal;
    state.counters["ours_ms"] = oursTotal * 1000 / static_cast<double>(state.iterations());
    state.counters["jxrlib_ms"] = referenceTotal * 1000 / static_cast<double>(state.iterations());
}
// Argument: the overlap mode of the file.
BENCHMARK(BM_JpegXrEncode)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(0)->Arg(1)->Arg(2);

} // namespace

BENCHMARK_MAIN();
