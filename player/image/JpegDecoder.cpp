#include "player/image/JpegDecoder.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

#include "player/image/PixelBuffer.h"
#include "player/movie/swf/SwfReader.h"

namespace tuvo {

namespace {

// Bytes handed to libjpeg per refill.
constexpr int32_t kSourceBufferBytes = 512;
// Rows read per jpeg_read_scanlines call on the direct path.
constexpr int32_t kRowBatch = 16;
// Bytes of an APP14 segment kept for inspection: the deblocking segment
// needs 9, libjpeg's own colour-transform segment 12.
constexpr unsigned kSavedApp14Bytes = 64;
// Planes of the deblocking filter carry this many samples of margin on
// each side (the filter reads 7 past an edge).
constexpr int32_t kMargin = 8;

// The pixel word 0xAARRGGBB in native byte order, as libjpeg's extended
// output colour spaces spell it byte by byte.
constexpr J_COLOR_SPACE kWordColorSpace = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;

}  // namespace

struct JpegSourceManager {
    jpeg_source_mgr pub;  // first: libjpeg holds a pointer to it
    SwfReader* reader;
    // The buffer holds the end-of-image marker made up when the reader had
    // nothing left, not bytes of the reader.
    bool synthetic;
    JOCTET buffer[kSourceBufferBytes];
};

// Every field is plain data: the error exit longjmps out of libjpeg, and
// only frames without destructors lie between it and the setjmp.
struct JpegDecompression {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    JpegSourceManager source;
    jmp_buf jump;
    int errorCode;  // libjpeg's msg_code of the error that jumped
    // jpeg_read_header has found an image whose decoding has not started:
    // the next decode starts from that header instead of reading one.
    bool imageHeader;
};

namespace {

// ---- libjpeg callbacks ------------------------------------------------------

void errorExit(j_common_ptr cinfo) {
    auto* d = static_cast<JpegDecompression*>(cinfo->client_data);
    // Code 0 is libjpeg's "no message"; a failure must never read as 0.
    d->errorCode = cinfo->err->msg_code > 0 ? cinfo->err->msg_code : int(JMSG_LASTMSGCODE);
    longjmp(d->jump, 1);
}

// Warnings and traces are not reported; errors come back as codes.
void emitMessage(j_common_ptr, int) {}
void outputMessage(j_common_ptr) {}

JpegSourceManager* sourceOf(j_decompress_ptr cinfo) { return reinterpret_cast<JpegSourceManager*>(cinfo->src); }

void initSource(j_decompress_ptr) {}

// Never suspends: at the end of the data libjpeg gets an end-of-image
// marker, so truncated data ends the image instead of waiting for more.
boolean fillInputBuffer(j_decompress_ptr cinfo) {
    JpegSourceManager* s = sourceOf(cinfo);
    int32_t n = s->reader ? s->reader->readBytes(s->buffer, kSourceBufferBytes) : 0;
    s->synthetic = n <= 0;
    if (s->synthetic) {
        s->buffer[0] = 0xFF;
        s->buffer[1] = JPEG_EOI;
        n = 2;
    }
    s->pub.next_input_byte = s->buffer;
    s->pub.bytes_in_buffer = size_t(n);
    return TRUE;
}

// libjpeg skips at most a marker segment (under 64 KiB), so the refills
// past the end of the data (two bytes each) stay few.
void skipInputData(j_decompress_ptr cinfo, long n) {
    if (n <= 0)
        return;
    JpegSourceManager* s = sourceOf(cinfo);
    while (size_t(n) > s->pub.bytes_in_buffer) {
        n -= long(s->pub.bytes_in_buffer);
        fillInputBuffer(cinfo);
    }
    s->pub.next_input_byte += n;
    s->pub.bytes_in_buffer -= size_t(n);
}

// After the image: APPn segments that follow the end-of-image marker belong
// to the image, so the reader is moved past them. Otherwise the reader stays
// where the last refill left it.
void termSource(j_decompress_ptr cinfo) {
    JpegSourceManager* s = sourceOf(cinfo);
    SwfReader* r = s->reader;
    if (!r || !r->data())
        return;
    int64_t limit = std::min<int64_t>(r->end, r->readLimit());
    int64_t p = s->synthetic ? int64_t(r->position) : int64_t(r->position) - int64_t(s->pub.bytes_in_buffer);
    const uint8_t* data = r->data();
    while (p >= 0 && limit - p >= 4) {
        const uint8_t* b = data + p;
        if (b[0] != 0xFF || b[1] < JPEG_APP0 || b[1] > JPEG_APP0 + 15)
            break;
        int64_t next = p + 2 + (int64_t(b[2]) << 8 | b[3]);
        if (next > limit) {
            r->error = 1;
            break;
        }
        p = next;
        r->position = int32_t(p);
    }
}

// ---- guarded libjpeg calls ----------------------------------------------------

using JpegCall = void (*)(JpegDecompression*, void*);

// Runs one libjpeg call under the error exit: 0, or minus libjpeg's code.
// Neither this frame nor any call handed to it holds an object with a
// destructor, so the jump out of libjpeg skips no cleanup.
int32_t runGuarded(JpegDecompression* d, JpegCall call, void* arg) {
    if (setjmp(d->jump))
        return -d->errorCode;
    call(d, arg);
    return 0;
}

struct HeaderCall {
    boolean requireImage;
    int result;
};

struct ScanlineCall {
    JSAMPARRAY rows;
    JDIMENSION maxRows;
    JDIMENSION rowsRead;
};

int32_t guardedCreate(JpegDecompression* d) {
    return runGuarded(
        d,
        [](JpegDecompression* dd, void*) {
            jpeg_CreateDecompress(&dd->cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
            jpeg_save_markers(&dd->cinfo, JPEG_APP0 + 14, kSavedApp14Bytes);
        },
        nullptr);
}

int32_t guardedReadHeader(JpegDecompression* d, HeaderCall* call) {
    return runGuarded(
        d,
        [](JpegDecompression* dd, void* a) {
            auto* h = static_cast<HeaderCall*>(a);
            h->result = jpeg_read_header(&dd->cinfo, h->requireImage);
        },
        call);
}

int32_t guardedCalcOutput(JpegDecompression* d) {
    return runGuarded(d, [](JpegDecompression* dd, void*) { jpeg_calc_output_dimensions(&dd->cinfo); }, nullptr);
}

int32_t guardedStart(JpegDecompression* d) {
    return runGuarded(d, [](JpegDecompression* dd, void*) { jpeg_start_decompress(&dd->cinfo); }, nullptr);
}

int32_t guardedReadScanlines(JpegDecompression* d, ScanlineCall* call) {
    return runGuarded(
        d,
        [](JpegDecompression* dd, void* a) {
            auto* s = static_cast<ScanlineCall*>(a);
            s->rowsRead = jpeg_read_scanlines(&dd->cinfo, s->rows, s->maxRows);
        },
        call);
}

int32_t guardedFinish(JpegDecompression* d) {
    return runGuarded(d, [](JpegDecompression* dd, void*) { jpeg_finish_decompress(&dd->cinfo); }, nullptr);
}

int32_t guardedAbort(JpegDecompression* d) {
    return runGuarded(d, [](JpegDecompression* dd, void*) { jpeg_abort_decompress(&dd->cinfo); }, nullptr);
}

// Reads rows [first, first + count) into rows; a read that makes no
// progress (never expected from a source that does not suspend) fails
// rather than loops.
int32_t readScanlines(JpegDecompression* d, JSAMPARRAY rows, JDIMENSION count) {
    JDIMENSION done = 0;
    while (done < count) {
        ScanlineCall call{rows + done, count - done, 0};
        if (int32_t rc = guardedReadScanlines(d, &call))
            return rc;
        if (call.rowsRead == 0)
            return -int32_t(JERR_INPUT_EMPTY);
        done += call.rowsRead;
    }
    return 0;
}

// ---- pixel conversion -------------------------------------------------------

uint32_t clampByte(int32_t v) { return uint32_t(std::clamp(v, 0, 255)); }

uint32_t greyWord(uint32_t v) { return 0xFF000000u | v * 0x010101u; }

// Stored CMYK as libjpeg delivers it, without inversion (the usual inverted
// convention of such files: 255 is no ink).
uint32_t cmykWord(uint32_t c, uint32_t m, uint32_t y, uint32_t k) {
    uint32_t red = (c * k * 257 + 256) >> 16;
    uint32_t mk = m * k, yk = y * k;
    uint32_t green = (mk + (mk >> 8) + 1) >> 8;
    uint32_t blue = (yk + (yk >> 8) + 1) >> 8;
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

// Integer YCbCr to RGB of the deblocking path (16.16 fixed constants).
uint32_t ycbcrWord(int32_t y, int32_t cbSample, int32_t crSample) {
    int32_t cb = cbSample - 128, cr = crSample - 128;
    int32_t blue = y + ((cb * 116130) >> 16);
    int32_t red = y + ((cr * 91881) >> 16);
    int32_t green = y - ((cr * 46802 + cb * 22554) >> 16);
    return 0xFF000000u | clampByte(red) << 16 | clampByte(green) << 8 | clampByte(blue);
}

void convertRow(J_COLOR_SPACE space, const JSAMPLE* in, uint32_t* out, int32_t width) {
    switch (space) {
    case JCS_GRAYSCALE:
        for (int32_t x = 0; x < width; ++x)
            out[x] = greyWord(in[x]);
        break;
    case JCS_CMYK:
        for (int32_t x = 0; x < width; ++x, in += 4)
            out[x] = cmykWord(in[0], in[1], in[2], in[3]);
        break;
    default:
        // A colour space the driver cannot show: transparent pixels.
        std::memset(out, 0, size_t(width) * 4);
        break;
    }
}

// ---- deblocking ---------------------------------------------------------------

// Sum of the 64 entries of a quantisation table.
int64_t tableSum(const JQUANT_TBL* table) {
    int64_t sum = 0;
    for (int i = 0; i < DCTSIZE2; ++i)
        sum += table->quantval[i];
    return sum;
}

int32_t clampStrength(int64_t v) { return int32_t(std::min<int64_t>(v, INT32_MAX)); }

// The factor of the first deblocking segment among the saved APP14
// segments; false when there is none.
bool findDeblockSegment(const jpeg_decompress_struct& c, uint32_t* factor) {
    for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 14 || m->data_length < 9)
            continue;
        const JOCTET* p = m->data;
        if (std::memcmp(p, kDeblockSegmentId, 5) != 0 || p[5] != 0 || p[6] != 0)
            continue;
        *factor = uint32_t(p[7]) << 8 | p[8];
        return true;
    }
    return false;
}

// One image plane with its margins: row r of the image is plane row r + 8,
// its samples from column 8.
struct Plane {
    uint8_t* base;
    int32_t pitch;
    uint8_t* row(int32_t imageRow) const { return base + size_t(imageRow + kMargin) * size_t(pitch); }
};

void fillRowMargins(uint8_t* row, int32_t width, int32_t pitch) {
    std::memset(row, row[kMargin], kMargin);
    std::memset(row + kMargin + width, row[kMargin + width - 1], size_t(pitch - kMargin - width));
}

// Rows 0 to 7 copy the first image row, the rows below the image its last.
void fillTopAndBottom(const Plane& plane, int32_t height, int32_t planeRows) {
    size_t pitch = size_t(plane.pitch);
    for (int32_t r = 0; r < kMargin; ++r)
        std::memcpy(plane.base + size_t(r) * pitch, plane.row(0), pitch);
    for (int32_t r = kMargin + height; r < planeRows; ++r)
        std::memcpy(plane.base + size_t(r) * pitch, plane.row(height - 1), pitch);
}

// The edge filter's correction table, indexed by difference + kRampCentre.
// Differences lie within [-128, 128].
constexpr int32_t kRampCentre = 256;
struct Ramp {
    int16_t value[2 * kRampCentre];
};

void buildRamp(Ramp& ramp, int32_t strength) {
    std::memset(ramp.value, 0, sizeof ramp.value);
    if (strength <= 3)
        return;
    int32_t t = std::min(strength / 4, 127);
    for (int32_t d = -kRampCentre + 1; d < kRampCentre; ++d) {
        int32_t a = d < 0 ? -d : d, v = 0;
        if (a < t)
            v = a;
        else if (a < 2 * t)
            v = 2 * t - a;
        ramp.value[d + kRampCentre] = int16_t(d < 0 ? -v : v);
    }
}

// Filters the edges at columns 8, 16, ..., rowLength - 8 of rows [0, rows)
// of src, writing the four samples on each side of every edge into dst
// transposed (src column c is dst row c, src row r dst column r).
void filterEdgesTransposed(const uint8_t* src, int32_t srcPitch, int32_t rows, int32_t rowLength, uint8_t* dst,
                           int32_t dstPitch, const Ramp& ramp) {
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* row = src + size_t(r) * size_t(srcPitch);
        for (int32_t e = 8; e <= rowLength - 8; e += 8) {
            // s[0..13] = L7 .. L1, R1 .. R7; the edge lies between s[6] and s[7].
            const uint8_t* s = row + e - 7;
            int32_t equal = 0;
            for (int32_t i = 3; i < 10; ++i)
                equal += s[i] == s[i + 1];
            int32_t out[8];
            if (equal >= 6) {
                // Nearly flat: smooth L4 .. R4 over three neighbours each side.
                for (int32_t k = 0; k < 8; ++k) {
                    int32_t i = k + 3;
                    out[k] = (2 * s[i] + s[i - 3] + s[i - 2] + s[i - 1] + s[i + 1] + s[i + 2] + s[i + 3] + 4) >> 3;
                }
            } else {
                int32_t l2 = s[5], l1 = s[6], r1 = s[7], r2 = s[8];
                int32_t d = (l2 - 3 * l1 + 3 * r1 - r2 + 4) >> 3;
                int32_t u = ramp.value[d + kRampCentre];
                for (int32_t k = 0; k < 8; ++k)
                    out[k] = s[k + 3];
                out[3] = int32_t(clampByte(l1 + u));
                out[4] = int32_t(clampByte(r1 - u));
            }
            uint8_t* column = dst + size_t(r);
            for (int32_t k = 0; k < 8; ++k)
                column[size_t(e - 4 + k) * size_t(dstPitch)] = uint8_t(out[k]);
        }
    }
}

}  // namespace

void deblockPlane(int32_t pitch, int32_t blockColumns, int32_t blockRows, uint8_t* input, uint8_t* work,
                  int32_t strength) {
    // An edge needs 7 samples on either side: planes under two blocks each
    // way have no edge to filter.
    if (blockColumns < 2 || blockRows < 2 || pitch < 8 * blockColumns)
        return;
    Ramp ramp;
    buildRamp(ramp, strength);
    int32_t w8 = 8 * blockColumns, h8 = 8 * blockRows;
    // Across vertical edges into the transposed work plane, then across the
    // horizontal ones (now along work rows) back into the input plane.
    filterEdgesTransposed(input, pitch, h8 - 8, w8, work, h8, ramp);
    filterEdgesTransposed(work, h8, w8 - 8, h8, input, pitch, ramp);
}

void JpegDecoder::init() {
    d_ = nullptr;
    lastError_ = 0;
}

void JpegDecoder::destroy() {
    if (d_) {
        jpeg_destroy_decompress(&d_->cinfo);
        std::free(d_);
        d_ = nullptr;
    }
}

// Records a failure (libjpeg's codes as they are, the driver's negative)
// and resets the libjpeg object to the start of a stream, keeping its
// tables.
int32_t JpegDecoder::fail(int32_t code) {
    lastError_ = code < 0 && code > kNotOpen ? -code : code;
    if (d_) {
        guardedAbort(d_);
        d_->imageHeader = false;
    }
    return code;
}

int32_t JpegDecoder::begin(SwfReader& reader, bool* badHuffman) {
    if (badHuffman)
        *badHuffman = false;
    destroy();
    lastError_ = 0;
    d_ = static_cast<JpegDecompression*>(std::calloc(1, sizeof(JpegDecompression)));
    if (!d_) {
        lastError_ = JERR_OUT_OF_MEMORY;
        return -1;
    }
    d_->cinfo.err = jpeg_std_error(&d_->err);
    d_->err.error_exit = errorExit;
    d_->err.emit_message = emitMessage;
    d_->err.output_message = outputMessage;
    d_->cinfo.client_data = d_;
    if (int32_t rc = guardedCreate(d_)) {
        lastError_ = -rc;
        if (d_->cinfo.mem)
            jpeg_destroy_decompress(&d_->cinfo);
        std::free(d_);
        d_ = nullptr;
        return -1;
    }
    JpegSourceManager& s = d_->source;
    s.pub.init_source = initSource;
    s.pub.fill_input_buffer = fillInputBuffer;
    s.pub.skip_input_data = skipInputData;
    s.pub.resync_to_restart = jpeg_resync_to_restart;
    s.pub.term_source = termSource;
    d_->cinfo.src = &s.pub;
    setReader(reader);

    HeaderCall header{FALSE, 0};
    if (int32_t rc = guardedReadHeader(d_, &header)) {
        if (badHuffman)
            *badHuffman = -rc == JERR_BAD_HUFF_TABLE;
        fail(rc);
        return -1;
    }
    d_->imageHeader = header.result == JPEG_HEADER_OK;
    return 0;
}

void JpegDecoder::setReader(SwfReader& reader) {
    if (!d_)
        return;
    // A header read for the previous stream is dropped; the tables stay.
    if (d_->imageHeader) {
        guardedAbort(d_);
        d_->imageHeader = false;
    }
    JpegSourceManager& s = d_->source;
    s.reader = &reader;
    s.synthetic = false;
    s.pub.next_input_byte = s.buffer;
    s.pub.bytes_in_buffer = 0;
}

int32_t JpegDecoder::imageWidth() const { return d_ ? int32_t(d_->cinfo.image_width) : 0; }
int32_t JpegDecoder::imageHeight() const { return d_ ? int32_t(d_->cinfo.image_height) : 0; }
int32_t JpegDecoder::lastError() const { return lastError_; }

bool JpegDecoder::readImageHeader() {
    if (d_->imageHeader)
        return true;
    HeaderCall header{TRUE, 0};
    if (int32_t rc = guardedReadHeader(d_, &header)) {
        fail(rc);
        return false;
    }
    d_->imageHeader = header.result == JPEG_HEADER_OK;
    if (!d_->imageHeader)
        fail(-int32_t(JERR_NO_IMAGE));
    return d_->imageHeader;
}

bool JpegDecoder::readSize(PixelBuffer& buffer) {
    if (!d_) {
        fail(kNotOpen);
        return false;
    }
    if (!readImageHeader())
        return false;
    buffer.describe(PixelFormat::Argb32, imageWidth(), imageHeight());
    return true;
}

namespace {

// The scanlines straight into the bitmap rows (libjpeg delivers the words).
int32_t readDirect(JpegDecompression* d, PixelBuffer& buffer) {
    jpeg_decompress_struct& c = d->cinfo;
    JSAMPROW rows[kRowBatch];
    while (c.output_scanline < c.output_height) {
        JDIMENSION first = c.output_scanline;
        JDIMENSION count = std::min<JDIMENSION>(kRowBatch, c.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = buffer.rowAt(int32_t(first + i));
        if (int32_t rc = readScanlines(d, rows, count))
            return rc;
    }
    return 0;
}

// Greyscale, CMYK and unknown colour spaces: each scanline through a row
// buffer, converted into the bitmap row.
int32_t readConverted(JpegDecompression* d, PixelBuffer& buffer) {
    jpeg_decompress_struct& c = d->cinfo;
    size_t rowBytes = size_t(c.output_width) * size_t(c.output_components);
    std::unique_ptr<JSAMPLE[]> row(new (std::nothrow) JSAMPLE[rowBytes]);
    if (!row)
        return -int32_t(JERR_OUT_OF_MEMORY);
    JSAMPROW rows[1] = {row.get()};
    while (c.output_scanline < c.output_height) {
        int32_t y = int32_t(c.output_scanline);
        if (int32_t rc = readScanlines(d, rows, 1))
            return rc;
        convertRow(c.out_color_space, row.get(), reinterpret_cast<uint32_t*>(buffer.rowAt(y)),
                   int32_t(c.output_width));
    }
    return 0;
}

// The deblocking path: the scanlines (greyscale, or YCbCr without libjpeg's
// colour conversion) spread into one plane per component, the planes
// filtered, then converted into the bitmap.
int32_t readDeblocked(JpegDecompression* d, PixelBuffer& buffer, uint32_t factor) {
    jpeg_decompress_struct& c = d->cinfo;
    int32_t width = int32_t(c.output_width), height = int32_t(c.output_height);
    int32_t components = c.out_color_space == JCS_GRAYSCALE ? 1 : 3;
    if (c.output_components != components)
        return -int32_t(JERR_BAD_J_COLORSPACE);
    int32_t w8 = (width + 31) & ~7, h8 = (height + 31) & ~7;
    size_t planeBytes = size_t(w8) * size_t(h8);
    size_t rowBytes = size_t(width) * size_t(components);
    std::unique_ptr<JSAMPLE[]> row(new (std::nothrow) JSAMPLE[rowBytes]);
    std::unique_ptr<uint8_t[]> planes(new (std::nothrow) uint8_t[planeBytes * size_t(components)]);
    // Zeroed: the second pass reads margin samples the first did not write.
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[planeBytes]());
    if (!row || !planes || !work)
        return -int32_t(JERR_OUT_OF_MEMORY);
    Plane plane[3];
    for (int32_t i = 0; i < components; ++i)
        plane[i] = {planes.get() + planeBytes * size_t(i), w8};

    JSAMPROW rows[1] = {row.get()};
    while (c.output_scanline < c.output_height) {
        int32_t y = int32_t(c.output_scanline);
        if (int32_t rc = readScanlines(d, rows, 1))
            return rc;
        for (int32_t i = 0; i < components; ++i) {
            uint8_t* out = plane[i].row(y);
            const JSAMPLE* in = row.get() + i;
            for (int32_t x = 0; x < width; ++x)
                out[kMargin + x] = in[size_t(x) * size_t(components)];
            fillRowMargins(out, width, w8);
        }
    }
    for (int32_t i = 0; i < components; ++i)
        fillTopAndBottom(plane[i], height, h8);

    // Strengths from the quantisation tables, in 8.8 times table sums.
    const JQUANT_TBL* q0 = c.quant_tbl_ptrs[0];
    const JQUANT_TBL* q1 = c.quant_tbl_ptrs[1];
    int64_t luma = q0 ? tableSum(q0) * factor >> 14 : 0;
    int64_t chroma = q1 ? (luma + tableSum(q1)) * factor >> 14 : luma;
    deblockPlane(w8, w8 / 8, h8 / 8, plane[0].base, work.get(), clampStrength(luma));
    for (int32_t i = 1; i < components; ++i)
        deblockPlane(w8, w8 / 8, h8 / 8, plane[i].base, work.get(), clampStrength(chroma));

    for (int32_t y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(buffer.rowAt(y));
        const uint8_t* py = plane[0].row(y) + kMargin;
        if (components == 1) {
            for (int32_t x = 0; x < width; ++x)
                out[x] = greyWord(py[x]);
            continue;
        }
        const uint8_t* pcb = plane[1].row(y) + kMargin;
        const uint8_t* pcr = plane[2].row(y) + kMargin;
        for (int32_t x = 0; x < width; ++x)
            out[x] = ycbcrWord(py[x], pcb[x], pcr[x]);
    }
    return 0;
}

}  // namespace

int32_t JpegDecoder::decodeInto(PixelBuffer& buffer, bool* badHuffman, uint16_t deblockParam, int32_t scale) {
    if (badHuffman)
        *badHuffman = false;
    if (!d_)
        return fail(kNotOpen);
    // Refused before anything is read: a header already read stays usable.
    if (scale != 1 && scale != 2 && scale != 4 && scale != 8) {
        lastError_ = kBadScale;
        return kBadScale;
    }
    lastError_ = 0;
    if (!readImageHeader())
        return -lastError_;
    jpeg_decompress_struct& c = d_->cinfo;
    c.scale_num = 8;
    c.scale_denom = JDIMENSION(8 * scale);

    uint32_t segmentFactor = 0;
    bool segment = findDeblockSegment(c, &segmentFactor);
    uint32_t factor = segment ? segmentFactor : 256;
    if (deblockParam) {
        uint32_t product = uint32_t(deblockParam) * factor;
        factor = product >= 0xFFFF00u ? 0xFFFFu : product >> 8;
    }
    bool deblock = (deblockParam != 0 || (segment && segmentFactor != 0)) &&
                   (c.jpeg_color_space == JCS_GRAYSCALE || c.jpeg_color_space == JCS_YCbCr);
    if (deblock)
        c.out_color_space = c.jpeg_color_space;
    else if (c.jpeg_color_space == JCS_YCbCr || c.jpeg_color_space == JCS_RGB)
        c.out_color_space = kWordColorSpace;
    else if (c.jpeg_color_space == JCS_GRAYSCALE)
        c.out_color_space = JCS_GRAYSCALE;
    else if (c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK)
        c.out_color_space = JCS_CMYK;
    else
        c.out_color_space = c.jpeg_color_space;

    if (int32_t rc = guardedCalcOutput(d_))
        return fail(rc);
    int32_t width = int32_t(c.output_width), height = int32_t(c.output_height);
    if (width > kMaxDimension || height > kMaxDimension)
        return fail(-int32_t(JERR_IMAGE_TOO_BIG));
    // Pixels the caller made must be exactly the output's: the rows are
    // written without further bounds.
    if (buffer.bits() && (buffer.format() != PixelFormat::Argb32 || buffer.width() != width ||
                          buffer.height() != height || buffer.rowBytes() < 4 * width))
        return fail(kBufferMismatch);
    if (int32_t rc = guardedStart(d_))
        return fail(rc);
    if (!buffer.bits() && (!buffer.allocate(PixelFormat::Argb32, width, height) || !buffer.bits()))
        return fail(-int32_t(JERR_OUT_OF_MEMORY));

    int32_t rc;
    {
        PixelLock lock(buffer, PixelAccess::Write);
        if (deblock)
            rc = readDeblocked(d_, buffer, factor);
        else if (c.out_color_space == kWordColorSpace)
            rc = readDirect(d_, buffer);
        else
            rc = readConverted(d_, buffer);
    }
    if (rc) {
        buffer.releasePixels();
        return fail(rc);
    }
    // Every row is decoded: an error past the last row (a bad marker before
    // the end of the image) leaves a complete image, which is kept; the
    // object is reset for the next stream either way.
    if (guardedFinish(d_))
        guardedAbort(d_);
    d_->imageHeader = false;
    return 0;
}

}  // namespace tuvo
