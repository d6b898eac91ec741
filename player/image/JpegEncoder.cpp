#include "player/image/JpegEncoder.h"

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace tuvo {

namespace {

// Bytes collected before each write to the writer.
constexpr size_t kDestinationBufferBytes = 4096;

// The pixel word 0xAARRGGBB in native byte order, as libjpeg-turbo's
// extended input colour spaces spell it byte by byte, alpha ignored.
constexpr J_COLOR_SPACE kWordColorSpace = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;

}  // namespace

struct JpegDestinationManager {
    jpeg_destination_mgr pub;  // first: libjpeg holds a pointer to it
    ImageWriter* writer;
    JOCTET buffer[kDestinationBufferBytes];
};

// Every field is plain data: the error exit longjmps out of libjpeg, and
// only frames without destructors lie between it and the setjmp.
struct JpegCompression {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    JpegDestinationManager destination;
    jmp_buf jump;
    int errorCode;  // libjpeg's msg_code of the error that jumped
    bool created;   // jpeg_CreateCompress has run: destroy the object
};

namespace {

// ---- libjpeg callbacks ------------------------------------------------------

void errorExit(j_common_ptr cinfo) {
    auto* c = static_cast<JpegCompression*>(cinfo->client_data);
    c->errorCode = cinfo->err->msg_code > 0 ? cinfo->err->msg_code : int(JMSG_LASTMSGCODE);
    longjmp(c->jump, 1);
}

void emitMessage(j_common_ptr, int) {}
void outputMessage(j_common_ptr) {}

JpegDestinationManager* destinationOf(j_compress_ptr cinfo) {
    return reinterpret_cast<JpegDestinationManager*>(cinfo->dest);
}

void failWrite(j_compress_ptr cinfo) {
    cinfo->err->msg_code = JERR_FILE_WRITE;
    cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
}

void initDestination(j_compress_ptr cinfo) {
    JpegDestinationManager* d = destinationOf(cinfo);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kDestinationBufferBytes;
}

// The buffer is full (libjpeg ignores free_in_buffer here).
boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    JpegDestinationManager* d = destinationOf(cinfo);
    if (!d->writer->write(d->buffer, kDestinationBufferBytes))
        failWrite(cinfo);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kDestinationBufferBytes;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    JpegDestinationManager* d = destinationOf(cinfo);
    size_t n = kDestinationBufferBytes - d->pub.free_in_buffer;
    if (n && !d->writer->write(d->buffer, n))
        failWrite(cinfo);
}

// ---- the guarded compression ------------------------------------------------

// Runs the whole compression under the error exit: 0, or minus libjpeg's
// code. Neither this frame nor anything it calls holds an object with a
// destructor, so the jump out of libjpeg skips no cleanup.
int32_t compressGuarded(JpegCompression* c, const EncoderPixels* pixels, int32_t quality) {
    if (setjmp(c->jump))
        return -c->errorCode;
    jpeg_CreateCompress(&c->cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    c->created = true;
    c->cinfo.dest = &c->destination.pub;
    c->cinfo.image_width = JDIMENSION(pixels->width);
    c->cinfo.image_height = JDIMENSION(pixels->height);
    c->cinfo.input_components = 4;
    c->cinfo.in_color_space = kWordColorSpace;
    jpeg_set_defaults(&c->cinfo);
    jpeg_set_quality(&c->cinfo, quality, FALSE);
    jpeg_start_compress(&c->cinfo, TRUE);
    while (c->cinfo.next_scanline < c->cinfo.image_height) {
        const uint32_t* words = pixels->row(int32_t(c->cinfo.next_scanline));
        JSAMPROW row = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(words));
        jpeg_write_scanlines(&c->cinfo, &row, 1);
    }
    jpeg_finish_compress(&c->cinfo);
    return 0;
}

}  // namespace

bool encodeJpeg(const EncoderPixels& pixels, int32_t quality, ImageWriter& writer) {
    if (pixels.width < 1 || pixels.height < 1 || pixels.width > kJpegMaxEncodeDimension ||
        pixels.height > kJpegMaxEncodeDimension)
        return false;
    auto* c = static_cast<JpegCompression*>(std::calloc(1, sizeof(JpegCompression)));
    if (!c)
        return false;
    c->cinfo.err = jpeg_std_error(&c->err);
    c->err.error_exit = errorExit;
    c->err.emit_message = emitMessage;
    c->err.output_message = outputMessage;
    c->cinfo.client_data = c;
    c->destination.pub.init_destination = initDestination;
    c->destination.pub.empty_output_buffer = emptyOutputBuffer;
    c->destination.pub.term_destination = termDestination;
    c->destination.writer = &writer;
    bool ok = writer.begin(pixels) && compressGuarded(c, &pixels, quality) == 0;
    if (c->created)
        jpeg_destroy_compress(&c->cinfo);
    std::free(c);
    return ok && writer.finish();
}

}  // namespace tuvo
