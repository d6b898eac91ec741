/*
 * Turns VP6 packets into planar pictures and publishes them through a VideoCodecHandle, whose
 * codec field owns the decoder state. Header parsing and frame decoding run the same header code,
 * which replaces all three pictures when a key frame changes the size. A decode fills the current
 * picture, swaps it with the previous one and, for key frames or on request, copies it to the
 * golden one. Conversion is a separate step after a successful decode and puts the colour planes,
 * sizes and strides into the handle.
 */
#include "player/codecs/vp6/Vp6Decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "player/codecs/vp6/Vp6Context.h"

namespace tuvo {

namespace {

// Nulls the caller's pointer as well, so a slot that is empty or already freed can be passed
// again.
void freeFrame(Vp6FrameBuffer*& f)
{
    if (f) {
        std::free(f->memory);
        delete f;
        f = nullptr;
    }
}

// Allocates a picture of width x height with 48-pixel luma and 24-pixel
// chroma borders: the luma area, then the U and V areas, then one luma row
// of slack.
Vp6FrameBuffer* allocateFrame(int width, int height, bool lumaOnly)
{
    Vp6FrameBuffer* f = new (std::nothrow) Vp6FrameBuffer;
    if (!f) {
        return nullptr;
    }
    f->width = width;
    f->height = height;
    // Strides are rounded up to 16 bytes: a width of 336 gives 336 + 96 = 432 for luma, already a
    // multiple, and 168 + 48 = 216 for chroma, which becomes 224.
    f->lumaStride = (width + 2 * kVp6LumaBorder + 15) & ~15;
    f->chromaStride = (kVp6LumaBorder + width / 2 + 15) & ~15;
    size_t lumaArea = static_cast<size_t>(f->lumaStride) * (height + 2 * kVp6LumaBorder);
    size_t chromaArea = static_cast<size_t>(f->chromaStride) * (height / 2 + 2 * kVp6ChromaBorder);
    size_t size = lumaArea + (lumaOnly ? 0 : 2 * chromaArea) + static_cast<size_t>(f->lumaStride);
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding to 32.
    f->memory = static_cast<uint8_t*>(std::aligned_alloc(32, (size + 31) & ~size_t(31)));
    if (!f->memory) {
        delete f;
        return nullptr;
    }
    std::memset(f->memory, 0, size);
    f->y = f->memory + static_cast<size_t>(kVp6LumaBorder) * f->lumaStride + kVp6LumaBorder;
    if (!lumaOnly) {
        uint8_t* u = f->memory + lumaArea;
        uint8_t* v = u + chromaArea;
        size_t offset = static_cast<size_t>(kVp6ChromaBorder) * f->chromaStride + kVp6ChromaBorder;
        f->u = u + offset;
        f->v = v + offset;
    }
    return f;
}

void extendBorders(Vp6FrameBuffer* f, bool lumaOnly)
{
    extendPlaneBorders(f->y, f->lumaStride, f->width, f->height, kVp6LumaBorder);
    // Both tests matter: lumaOnly can be set after a picture was allocated with chroma, and a
    // picture allocated under it has null chroma pointers.
    if (!lumaOnly && f->u) {
        extendPlaneBorders(f->u, f->chromaStride, f->width / 2, f->height / 2, kVp6ChromaBorder);
        extendPlaneBorders(f->v, f->chromaStride, f->width / 2, f->height / 2, kVp6ChromaBorder);
    }
}

// Copies the visible rows and then rebuilds the borders. Both pictures come from the same
// vp6ResizeDecoder call, so their sizes agree and either both have chroma or neither has.
void copyToGolden(Vp6Context& c)
{
    Vp6FrameBuffer* from = c.previous;
    Vp6FrameBuffer* to = c.golden;
    for (int r = 0; r < from->height; r++) {
        std::memcpy(to->y + static_cast<ptrdiff_t>(r) * to->lumaStride,
                    from->y + static_cast<ptrdiff_t>(r) * from->lumaStride, static_cast<size_t>(from->width));
    }
    if (!c.lumaOnly && from->u) {
        for (int r = 0; r < from->height / 2; r++) {
            std::memcpy(to->u + static_cast<ptrdiff_t>(r) * to->chromaStride,
                        from->u + static_cast<ptrdiff_t>(r) * from->chromaStride, static_cast<size_t>(from->width / 2));
            std::memcpy(to->v + static_cast<ptrdiff_t>(r) * to->chromaStride,
                        from->v + static_cast<ptrdiff_t>(r) * from->chromaStride, static_cast<size_t>(from->width / 2));
        }
    }
    extendBorders(to, c.lumaOnly);
}

void freeRetired(Vp6Context& c)
{
    for (Vp6FrameBuffer*& f : c.retired) {
        freeFrame(f);
    }
}

// Accepts null, which createVp6Decoder relies on when the context itself could not be allocated.
void destroyContext(Vp6Context* c)
{
    if (!c) {
        return;
    }
    freeRetired(*c);
    freeFrame(c->current);
    freeFrame(c->previous);
    freeFrame(c->golden);
    delete c;
}

bool startHeader(Vp6Context& c, const uint8_t* data, uint32_t length)
{
    vp6StartBitReader(c.raw, data, length);
    return vp6ParseHeaderFields(c);
}

// Where the first boolean decoder starts: right after the raw header bytes.
uint32_t rawHeaderBytes(const Vp6Context& c)
{
    // The first 1 + 6 + 1 bits fill one byte, a key frame's 5 + 2 + 1 a second, and the 16-bit
    // offset two more, so a separated key frame gives 4. The fields read here must already be
    // committed to the context.
    uint32_t bytes = c.interFrame ? 1 : 2;
    if (c.separated || c.profile == 0) {
        bytes += 2;
    }
    return bytes;
}

}  // namespace

bool vp6ParseHeaderFields(Vp6Context& c)
{
    Vp6BitReader& r = c.raw;
    int inter = static_cast<int>(vp6ReadRawBits(r, 1));
    int quantizer = static_cast<int>(vp6ReadRawBits(r, 6));
    int separated = static_cast<int>(vp6ReadRawBits(r, 1));
    // Inter frames carry neither version nor profile and keep those of the last accepted key
    // frame.
    int version = c.version, profile = c.profile;
    if (!inter) {
        version = static_cast<int>(vp6ReadRawBits(r, 5));
        if (version > 8) {
            return false;
        }
        profile = static_cast<int>(vp6ReadRawBits(r, 2));
        if (vp6ReadRawBits(r, 1)) {
            return false;  // interlaced
        }
    } else if (c.blockRows == 0 || c.blockColumns == 0) {
        return false;  // no key frame yet
    }
    int offset = 0;
    if (separated || profile == 0) {
        offset = static_cast<int>(vp6ReadRawBits(r, 16));
    }
    // Commit the raw fields only now that they are accepted.
    c.interFrame = inter;
    c.quantizer = quantizer;
    c.separated = separated;
    c.version = version;
    c.profile = profile;
    c.secondOffset = offset;
    const uint8_t* end = r.data + r.length;
    // Cut to the packet length, so that in a truncated packet the start does not pass the end.
    const uint8_t* start = r.data + std::min<uint32_t>(rawHeaderBytes(c), r.length);
    vp6StartBoolDecoder(c.first, start, end);
    Vp6BoolDecoder& d = c.first;
    auto readFilterInfo = [&]() {
        if (vp6ReadBool(d, 128)) {
            c.filterMode = 2;
            // Versions before 8 scale the five bits by 32: a value of 3 becomes 96, while version
            // 8 keeps 3.
            c.varianceThreshold = static_cast<int>(vp6ReadLiteral(d, 5)) << (c.version < 8 ? 5 : 0);
            c.maxVectorLengthCode = static_cast<int>(vp6ReadLiteral(d, 3));
        } else if (vp6ReadBool(d, 128)) {
            c.filterMode = 1;
        } else {
            c.filterMode = 0;
        }
        c.filterSelection = c.version == 8 ? static_cast<int>(vp6ReadLiteral(d, 4)) : 16;
    };
    if (!inter) {
        int rows = static_cast<int>(vp6ReadLiteral(d, 8));
        int columns = static_cast<int>(vp6ReadLiteral(d, 8));
        // These values are not used, but they must be read to bring the decoder to the flags that
        // follow.
        vp6ReadLiteral(d, 8);
        vp6ReadLiteral(d, 8);
        vp6ReadLiteral(d, 2);
        // The stream counts macroblocks and the context 8-pixel blocks, hence the doubling. An
        // unchanged size keeps the existing pictures and arrays.
        if (rows * 2 != c.blockRows || columns * 2 != c.blockColumns) {
            if (rows == 0 || columns == 0) {
                return false;
            }
            if (!vp6ResizeDecoder(c, columns, rows)) {
                return false;
            }
        }
        if (c.profile != 0) {
            readFilterInfo();
        }
        c.goldenRefresh = 0;
    } else {
        c.goldenRefresh = vp6ReadBool(d, 128);
        if (c.profile != 0) {
            // A set flag is followed by a second one, so the field ends up as 0, 1 or 3.
            c.loopFilter = vp6ReadBool(d, 128);
            if (c.loopFilter) {
                c.loopFilter += 2 * vp6ReadBool(d, 128);
            }
            if (c.version == 8) {
                if (vp6ReadBool(d, 128)) {
                    readFilterInfo();
                }
            } else {
                c.filterSelection = 16;
            }
        }
    }
    c.huffman = vp6ReadBool(d, 128);
    vp6SetQuantiser(c);
    // Has to come after a possible resize, since the right and bottom limits follow the extended
    // grid.
    vp6SetReachLimits(c);
    return true;
}

// Allocates all new pictures before touching the context, so a failed allocation leaves the old
// geometry and pictures in place. A zero size allocates none and leaves the picture pointers null.
bool vp6ResizeDecoder(Vp6Context& c, int mbColumns, int mbRows)
{
    int width = mbColumns * 16, height = mbRows * 16;
    Vp6FrameBuffer* fresh[3] = {};
    if (width > 0 && height > 0) {
        for (Vp6FrameBuffer*& f : fresh) {
            f = allocateFrame(width, height, c.lumaOnly);
            if (!f) {
                for (Vp6FrameBuffer*& g : fresh) {
                    freeFrame(g);
                }
                return false;
            }
        }
    }
    c.width = width;
    c.height = height;
    c.blockColumns = mbColumns * 2;
    c.blockRows = mbRows * 2;
    c.mbColumns = mbColumns;
    c.mbRows = mbRows;
    c.extColumns = mbColumns + 6;
    c.extRows = mbRows + 6;
    static const int kCandidates[12][2] = {{-1, 0},  {0, -1}, {-1, -1}, {-1, 1},  {-2, 0},  {0, -2},
                                           {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}, {-2, -2}, {-2, 2}};
    for (int i = 0; i < 12; i++) {
        // Each pair is a row step and a column step. With 20 macroblocks across, the extended grid
        // is 26 wide and {-1, 1} becomes -25. No step exceeds two cells, so the margin of three
        // keeps lookups from picture macroblocks inside the arrays.
        c.candidateOffsets[i] = kCandidates[i][0] * c.extColumns + kCandidates[i][1];
    }
    size_t count = static_cast<size_t>(c.extColumns) * c.extRows;
    c.modes.assign(count, 1);
    c.vectors.assign(2 * count, 0);
    c.above[0].assign(static_cast<size_t>(c.blockColumns) + 8, Vp6BlockContext{});
    c.above[1].assign(static_cast<size_t>(mbColumns) + 8, Vp6BlockContext{});
    c.above[2].assign(static_cast<size_t>(mbColumns) + 8, Vp6BlockContext{});
    // The handle may still point into the old pictures, so they are set aside, not freed, until
    // the next conversion, resize or destruction.
    freeRetired(c);
    c.retired[0] = c.current;
    c.retired[1] = c.previous;
    c.retired[2] = c.golden;
    c.current = fresh[0];
    c.previous = fresh[1];
    c.golden = fresh[2];
    // The new pictures are blank, so there is nothing to fetch until a frame has been decoded.
    c.lastDecoded = nullptr;
    std::memset(c.coefficientsOf, 0, sizeof c.coefficientsOf);
    return true;
}

void vp6SetReachLimits(Vp6Context& c)
{
    c.reachLeft = 8;
    c.reachTop = 8;
    c.reachRight = 64 * c.extColumns + 376;
    c.reachBottom = 64 * c.extRows - 8;
}

VideoCodecHandle* createVp6Decoder(void*)
{
    VideoCodecHandle* h = new (std::nothrow) VideoCodecHandle;
    if (!h) {
        return nullptr;
    }
    h->converter = createYuvConverter(0, 0);
    h->planes = new (std::nothrow) FramePlanes;
    Vp6Context* c = new (std::nothrow) Vp6Context;
    // Resizing to 0 x 0 sets up the arrays without pictures. The zero block counts make
    // vp6ParseHeaderFields refuse inter frames until a key frame brings a size.
    if (!h->converter || !h->planes || !c || !vp6ResizeDecoder(*c, 0, 0)) {
        destroyContext(c);
        destroyYuvConverter(h->converter);
        delete h->planes;
        delete h;
        return nullptr;
    }
    c->lastQuantizer = -1;
    h->codec = c;
    return h;
}

int destroyVp6Decoder(VideoCodecHandle* h)
{
    if (!h) {
        return 0;
    }
    destroyYuvConverter(h->converter);
    destroyContext(static_cast<Vp6Context*>(h->codec));
    delete h->planes;
    delete h;
    return 0;
}

// Changes the context and may bring in blank pictures of a new size. When vp6DecodeFrame then gets
// the same packet, it parses the header again and finds the size already matching.
int vp6ParseFrameHeader(VideoCodecHandle* h, const uint8_t* data, uint32_t length, int* widthOut, int* heightOut)
{
    Vp6Context* c = static_cast<Vp6Context*>(h->codec);
    if (h->planes) {
        h->planes->luma = h->planes->cb = h->planes->cr = nullptr;
    }
    h->width = h->height = h->lumaStride = h->chromaStride = 0;
    if (!data || !startHeader(*c, data, length)) {
        return kVp6HeaderRefused;
    }
    *widthOut = c->blockColumns * 8;
    *heightOut = c->blockRows * 8;
    return kVp6Ok;
}

int vp6DecodeFrame(VideoCodecHandle* h, const uint8_t* data, uint32_t length)
{
    Vp6Context& c = *static_cast<Vp6Context*>(h->codec);
    // A 0 x 0 key frame on a fresh decoder matches the initial geometry and passes the header, so
    // the missing picture is caught here.
    if (!data || !startHeader(c, data, length) || !c.current) {
        c.lastDecodeFailed = true;
        return kVp6NoFrame;
    }
    const uint8_t* end = data + length;
    c.huffmanData = data;
    c.huffmanEnd = end;
    c.huffmanCache = 0;
    c.huffmanBits = 0;
    // Unless the packet is split, coefficients continue in the decoder that has just read the
    // header.
    c.coefficients = &c.first;
    if (c.separated || c.profile == 0) {
        // The offset counts from the start of the packet. One beyond the end is cut to the length,
        // and the reader then delivers zeros.
        const uint8_t* second = data + std::min<uint32_t>(static_cast<uint32_t>(c.secondOffset), length);
        if (c.huffman) {
            c.huffmanData = second;
        } else {
            vp6StartBoolDecoder(c.second, second, end);
            c.coefficients = &c.second;
        }
    }
    vp6PrepareModels(c);
    vp6DecodeMacroblocks(c);
    // The finished picture becomes the reference for the next frame, and the old reference the
    // buffer to overwrite. Borders are extended after the swap, hence on `previous`.
    std::swap(c.current, c.previous);
    extendBorders(c.previous, c.lumaOnly);
    if (!c.interFrame || c.goldenRefresh) {
        copyToGolden(c);
    }
    c.lastDecoded = c.previous;
    c.lastDecodeFailed = false;
    return kVp6Ok;
}

// Publishes pointers into the decoder's own picture, not a copy; without a resize, the second
// decode after this call writes over it.
int vp6ConvertFrame(VideoCodecHandle* h, const PixelTarget* target, int width, int height, void* callbackContext,
                    Vp6RowCallback callback)
{
    Vp6Context& c = *static_cast<Vp6Context*>(h->codec);
    if (h->alphaWidth && h->alphaHeight && (h->alphaWidth != width || h->alphaHeight != height)) {
        return kVp6SizeMismatch;
    }
    h->planes->luma = h->planes->cb = h->planes->cr = nullptr;
    h->width = h->height = h->lumaStride = h->chromaStride = 0;
    if (c.lastDecodeFailed || !c.lastDecoded) {
        return kVp6NoFrame;
    }
    // Must follow the clearing of the colour pointers above, which may refer to these pictures.
    freeRetired(c);
    Vp6FrameBuffer* f = c.lastDecoded;
    // The callback gets the whole decoded picture, even when the requested size is refused just
    // below.
    if (callback) {
        Vp6RowPlanes planes{f->y, f->u, f->v, h->planes->alpha};
        callback(callbackContext, 0, f->height, planes, f->lumaStride, f->chromaStride);
    }
    // A smaller request is accepted and takes the top left part.
    if (f->width < width || f->height < height || width < 0 || height < 0) {
        return kVp6NoFrame;
    }
    h->planes->luma = f->y;
    h->planes->cb = f->u;
    h->planes->cr = f->v;
    h->width = width;
    h->height = height;
    h->lumaStride = f->lumaStride;
    h->chromaStride = f->chromaStride;
    // The conversion receives only the handle and the target, so planes, sizes and strides have to
    // be set before it. A null target just publishes them.
    if (target && videoHandleConvertFrame(h, target) != 0) {
        return kVp6ConversionFailed;
    }
    return kVp6Ok;
}

int vp6GetFrame(VideoCodecHandle* h, FramePlanes* planesOut, int32_t* lumaStrideOut, int32_t* chromaStrideOut,
                int32_t* alphaStrideOut)
{
    return sorensonGetFrame(h, planesOut, lumaStrideOut, chromaStrideOut, alphaStrideOut);
}

// The alpha handle must have been converted first, as its size, stride and luma pointer are taken
// from there. Its decoder alternates between buffers, so attach it again after each alpha frame.
int vp6SetAlphaPlane(VideoCodecHandle* h, VideoCodecHandle* alpha)
{
    if (!alpha) {
        h->planes->alpha = nullptr;
        h->alphaStride = 0;
        return kVp6Ok;
    }
    if (h->width && h->height && (h->width != alpha->width || h->height != alpha->height)) {
        h->planes->alpha = nullptr;
        h->alphaStride = 0;
        return kVp6SizeMismatch;
    }
    // Affects later work of the alpha decoder; pictures it has already allocated keep their chroma
    // areas.
    static_cast<Vp6Context*>(alpha->codec)->lumaOnly = true;
    h->alphaWidth = alpha->width;
    h->alphaHeight = alpha->height;
    h->alphaStride = alpha->lumaStride;
    h->planes->alpha = alpha->planes ? alpha->planes->luma : nullptr;
    return kVp6Ok;
}

// A mode of -1 is stored as 0, and the last argument is ignored.
int vp6SetPostProcessing(VideoCodecHandle* h, int mode, int)
{
    h->postProcessing = static_cast<uint32_t>(mode == -1 ? 0 : mode);
    return kVp6Ok;
}

}  // namespace tuvo
