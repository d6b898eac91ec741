/*
 * Paints test pictures, encodes them as JPEG, PNG, GIF and JPEG XR, wraps encoded bytes in SWF tag
 * records, and reads files back for reference pixels. A picture is an RgbaImage with straight
 * alpha; the encoders take it, or samples drawn from it, and return byte vectors that the record
 * builders can carry. The JPEG, PNG, GIF and zlib work is done in memory by the libraries, while
 * JPEG XR goes through files in a scratch directory and two command line programs. The library and
 * tool helpers own what they allocate and give it back before a normal return.
 */
#include "player/image/tests/ImageFixtures.h"

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <cstring>
// libjpeg's header needs size_t and FILE first.
#include <jpeglib.h>

#include "player/image/jpegxr/tests/JxrOracle.h"

namespace tuvo::test {

// Packs the R, G, B, A bytes of a pixel into one 0xAARRGGBB word, so bytes 10 20 30 80 (hex) give
// 0x80102030. The coordinates are not checked: x and y must lie inside the image.
uint32_t RgbaImage::at(int32_t x, int32_t y) const {
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

namespace {

// An image whose pixel (x, y) is what paint writes into its four bytes.
template <class Paint>
RgbaImage paintedImage(int32_t width, int32_t height, Paint&& paint) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    // The sizes are widened before the multiplication, so the byte count is not computed in 32-bit
    // int. Paint then gets a pointer to four zeroed bytes for each pixel, row by row from the top.
    image.rgba.resize(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            paint(x, y, &image.rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]);
    return image;
}

}  // namespace

// Red runs from 0 to 255 across and green from 0 to 255 down, while blue wraps at 256 and so jumps
// between neighbours: 37 at (1, 0), but 259 & 255 = 3 at (7, 0). With alpha, opacity falls from
// 255 at the top left to 55 at the bottom right, so no pixel is fully transparent. The max calls
// keep an image one pixel wide or high from dividing by zero.
RgbaImage gradientImage(int32_t width, int32_t height, bool withAlpha) {
    return paintedImage(width, height, [&](int32_t x, int32_t y, uint8_t* p) {
        p[0] = uint8_t(x * 255 / std::max(width - 1, 1));
        p[1] = uint8_t(y * 255 / std::max(height - 1, 1));
        p[2] = uint8_t((x * 37 + y * 91) & 0xff);
        p[3] = withAlpha ? uint8_t(255 - (x + y) * 200 / std::max(width + height - 2, 1)) : 255;
    });
}

// Has no wrapping channel, unlike gradientImage: blue is a wave that moves by about 10 at most
// from one column to the next. It stays within 38 to 218, so the cast to a byte needs no clamping.
// Alpha, when asked for, falls from 255 to 105.
RgbaImage smoothImage(int32_t width, int32_t height, bool withAlpha) {
    return paintedImage(width, height, [&](int32_t x, int32_t y, uint8_t* p) {
        p[0] = uint8_t(40 + x * 170 / std::max(width - 1, 1));
        p[1] = uint8_t(30 + y * 180 / std::max(height - 1, 1));
        p[2] = uint8_t(128 + 90 * std::sin(double(x) * 0.11) * std::cos(double(y) * 0.07));
        p[3] = withAlpha ? uint8_t(255 - (x + y) * 150 / std::max(width + height - 2, 1)) : 255;
    });
}

// Gives premultiplied words, row by row. With transparent false the alpha byte is ignored and
// taken as 255, which leaves the colours as they are.
std::vector<uint32_t> storedPixels(const RgbaImage& image, bool transparent) {
    std::vector<uint32_t> words;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            uint32_t p = image.at(x, y), a = transparent ? p >> 24 : 255;
            // Rounds to the nearest value instead of cutting off: colour 255 at alpha 128 gives
            // (32640 + 127) / 255 = 128, where c * a >> 8 would give 127. The division happens
            // before the shift back into place, and alpha 0 gives a word of 0.
            auto channel = [&](int shift) { return ((p >> shift & 0xFF) * a + 127) / 255 << shift; };
            words.push_back(a << 24 | channel(16) | channel(8) | channel(0));
        }
    return words;
}

// Only notes that it was called; the pixel description is not looked at.
bool MemoryImageWriter::begin(const EncoderPixels&) {
    begun = true;
    return true;
}

bool MemoryImageWriter::write(const uint8_t* data, size_t length) {
    // The limit counts the bytes of every accepted write, also those that overwrite earlier ones
    // after a seek. A refused write changes neither the bytes nor the position.
    if (written_ + length > limit)
        return false;
    written_ += length;
    // Grows only when the write passes the end, so a write in the middle keeps what follows it.
    // With 10 bytes held, seeking to 4 and writing 3 replaces bytes 4 to 6, leaves the size at 10
    // and brings written_ to 13.
    if (at_ + length > bytes.size())
        bytes.resize(at_ + length);
    std::copy(data, data + length, bytes.begin() + long(at_));
    at_ += length;
    return true;
}

bool MemoryImageWriter::seek(uint64_t offset) {
    // The end itself is a valid position, for appending. Going past it is refused and leaves the
    // position alone, so the bytes cannot get a gap.
    if (offset > bytes.size())
        return false;
    at_ = size_t(offset);
    return true;
}

bool MemoryImageWriter::finish() {
    finished = true;
    return true;
}

// Reads through libpng's simplified interface. When the header is read but the pixels fail, out
// already has its size and a pixel buffer, so its contents count only if the result is true.
bool readPng(const std::vector<uint8_t>& png, RgbaImage& out) {
    png_image info;
    // libpng requires the structure to be zeroed and its version set before the first call.
    std::memset(&info, 0, sizeof(info));
    info.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&info, png.data(), png.size()))
        return false;
    // Set between the two read calls, this makes libpng convert whatever the file holds to 8-bit
    // RGBA, with alpha 255 where the file has none. The row stride of 0 below means tightly packed
    // rows, which is the layout at() indexes.
    info.format = PNG_FORMAT_RGBA;
    out.width = int32_t(info.width);
    out.height = int32_t(info.height);
    out.rgba.assign(PNG_IMAGE_SIZE(info), 0);
    bool ok = png_image_finish_read(&info, nullptr, out.rgba.data(), 0, nullptr) != 0;
    png_image_free(&info);
    return ok;
}

// Without alpha the fourth byte of each pixel is dropped and the colours are kept unchanged, not
// blended. Returns an empty vector when libpng fails.
std::vector<uint8_t> writePng(const RgbaImage& image, bool withAlpha) {
    png_image info;
    std::memset(&info, 0, sizeof(info));
    info.version = PNG_IMAGE_VERSION;
    info.width = png_uint_32(image.width);
    info.height = png_uint_32(image.height);
    info.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels;
    if (withAlpha) {
        pixels = image.rgba;
    } else {
        for (size_t i = 0; i < image.rgba.size(); i += 4)
            pixels.insert(pixels.end(), image.rgba.begin() + long(i), image.rgba.begin() + long(i) + 3);
    }
    // The first call has no buffer and only reports the size needed. The second takes size as the
    // room available and sets it to the bytes written, to which the result is then trimmed.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&info, nullptr, &size, 0, pixels.data(), 0, nullptr))
        return {};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&info, out.data(), &size, 0, pixels.data(), 0, nullptr))
        return {};
    out.resize(size);
    return out;
}

namespace {

// The order matters. jpeg_set_defaults reads the input colour space, so that is set first, and it
// overwrites the settings made below. jpeg_set_colorspace resets the sampling factors, so
// fullChroma comes after it, and the progressive scan script is built from the final colour space
// and components, so it comes last.
void configure(jpeg_compress_struct& c, int w, int h, const JpegEncoding& e) {
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = e.components;
    c.in_color_space = J_COLOR_SPACE(e.input);
    jpeg_set_defaults(&c);
    // A negative jpegSpace keeps the space libjpeg picks from the input, such as YCbCr for RGB.
    if (e.jpegSpace >= 0)
        jpeg_set_colorspace(&c, J_COLOR_SPACE(e.jpegSpace));
    jpeg_set_quality(&c, e.quality, TRUE);
    // For YCbCr libjpeg samples luma 2 by 2 and so halves the chroma both ways; factors of 1 keep
    // every component at full size.
    if (e.fullChroma)
        for (int i = 0; i < c.num_components; ++i)
            c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    if (e.progressive)
        jpeg_simple_progression(&c);
}

// jpeg_write_scanlines advances next_scanline, which both ends the loop and picks the row. samples
// must hold image_height rows of w * components bytes without padding.
void writeRows(jpeg_compress_struct& c, int w, const Bytes& samples, int components) {
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(samples.data()) + size_t(c.next_scanline) * size_t(w) * size_t(components);
        jpeg_write_scanlines(&c, &row, 1);
    }
}

// Copies a buffer that jpeg_mem_dest allocated with malloc and frees it, so the caller's pointer
// is dead afterwards.
Bytes takeMemory(unsigned char* mem, unsigned long size) {
    Bytes out(mem, mem + size);
    std::free(mem);
    return out;
}

// The image's colours as RGB samples.
Bytes rgbSamples(const RgbaImage& image) {
    Bytes out;
    out.reserve(image.rgba.size() / 4 * 3);
    for (size_t i = 0; i < image.rgba.size(); i += 4)
        out.insert(out.end(), image.rgba.begin() + long(i), image.rgba.begin() + long(i) + 3);
    return out;
}

}  // namespace

Bytes encodeJpeg(int w, int h, const Bytes& samples, const JpegEncoding& e) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager has to be in place before the compressor is created, since creation can
    // already report errors. The standard one exits the process on a fatal error, so a setting
    // libjpeg refuses does not come back as an empty result.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    configure(c, w, h, e);
    jpeg_start_compress(&c, TRUE);
    // Markers can be written only after jpeg_start_compress and before the first row. They land
    // behind the headers libjpeg writes itself and ahead of the frame header.
    for (const Bytes& payload : e.app14)
        jpeg_write_marker(&c, JPEG_APP0 + 14, payload.data(), unsigned(payload.size()));
    writeRows(c, w, samples, e.components);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return takeMemory(mem, size);
}

// Makes one tables-only stream and, for each sample set, an image that relies on it. One
// compressor serves them all, because it remembers which tables were already written; the images
// therefore share size and settings.
JpegSharedTables encodeAbbreviatedJpeg(int w, int h, const std::vector<Bytes>& images, const JpegEncoding& e) {
    JpegSharedTables out;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    configure(c, w, h, e);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    jpeg_write_tables(&c);
    out.tables = takeMemory(mem, size);
    for (const Bytes& samples : images) {
        // takeMemory freed the last buffer, and jpeg_mem_dest reuses a non-null pointer with a
        // non-zero size. Clearing both makes it allocate a new one.
        mem = nullptr;
        size = 0;
        jpeg_mem_dest(&c, &mem, &size);
        // FALSE leaves out the tables that jpeg_write_tables marked as sent; TRUE would write them
        // again and make each image complete.
        jpeg_start_compress(&c, FALSE);
        writeRows(c, w, samples, e.components);
        jpeg_finish_compress(&c);
        out.images.push_back(takeMemory(mem, size));
    }
    jpeg_destroy_compress(&c);
    return out;
}

std::vector<uint8_t> writeJpeg(const RgbaImage& image, int quality) {
    JpegEncoding e;
    e.quality = quality;
    return encodeJpeg(image.width, image.height, rgbSamples(image), e);
}

void writeJpegTablesAndImage(const RgbaImage& image, int quality, std::vector<uint8_t>& tables,
                             std::vector<uint8_t>& abbreviated) {
    JpegEncoding e;
    e.quality = quality;
    JpegSharedTables shared = encodeAbbreviatedJpeg(image.width, image.height, {rgbSamples(image)}, e);
    tables = std::move(shared.tables);
    abbreviated = std::move(shared.images[0]);
}

// Decodes to opaque 0xFFRRGGBB words at 1/scaleDenom of the size: a 1600 by 1200 file with a
// denominator of 8 gives 200 by 150. A fatal libjpeg error exits the process here too.
std::vector<uint32_t> readJpeg(const std::vector<uint8_t>& jpeg, int32_t& width, int32_t& height, int scaleDenom) {
    jpeg_decompress_struct d;
    jpeg_error_mgr errors;
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), (unsigned long)jpeg.size());
    jpeg_read_header(&d, TRUE);
    // These follow jpeg_read_header, which resets the output settings to defaults. The output size
    // is read only after jpeg_start_decompress, which works it out from the scale.
    d.out_color_space = JCS_RGB;
    d.scale_num = 1;
    d.scale_denom = unsigned(scaleDenom);
    jpeg_start_decompress(&d);
    width = int32_t(d.output_width);
    height = int32_t(d.output_height);
    std::vector<uint32_t> out;
    std::vector<uint8_t> row(size_t(width) * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&d, rows, 1);
        for (int32_t x = 0; x < width; ++x)
            out.push_back(0xFF000000u | uint32_t(row[size_t(x) * 3]) << 16 | uint32_t(row[size_t(x) * 3 + 1]) << 8 |
                          row[size_t(x) * 3 + 2]);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

namespace {

// giflib's output callback: UserData is the vector handed to EGifOpen, and returning n reports
// that all the bytes were taken.
int gifWrite(GifFileType* gif, const GifByteType* bytes, int n) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + n);
    return n;
}

}  // namespace

// indices holds one palette index per pixel in normal top to bottom order, also for an interlaced
// image. A negative transparentIndex writes no transparency.
std::vector<uint8_t> writeGif(int32_t width, int32_t height, const std::vector<uint8_t>& indices,
                              const std::vector<uint8_t>& rgbPalette, int transparentIndex, bool interlaced) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    if (!gif)
        return {};
    int colors = int(rgbPalette.size() / 3);
    // giflib accepts only colour maps whose size is a power of two. Five colours give bits = 3 and
    // a table of eight, whose last three entries stay black.
    int bits = 1;
    while ((1 << bits) < colors)
        ++bits;
    std::vector<GifColorType> table(size_t(1) << bits);
    for (int i = 0; i < colors; ++i)
        table[size_t(i)] = {rgbPalette[size_t(i) * 3], rgbPalette[size_t(i) * 3 + 1], rgbPalette[size_t(i) * 3 + 2]};
    ColorMapObject* map = GifMakeMapObject(1 << bits, table.data());
    // Has to come before the screen description, because that call writes the version into the
    // file header. The transparency extension belongs to GIF89a.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, bits, 0, map);
    if (transparentIndex >= 0) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.TransparentColor = transparentIndex;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        // A graphics control extension applies to the image that follows it, so it is written
        // before the image description.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    }
    EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr);
    // giflib writes the lines in the order given: an interlaced image takes
    // its rows pass by pass.
    std::vector<int32_t> order;
    // For a height of 10 the four passes give rows 0 8, 4, 2 6, 1 3 5 7 9.
    if (interlaced) {
        for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int32_t y = start; y < height; y += step)
                order.push_back(y);
    } else {
        for (int32_t y = 0; y < height; ++y)
            order.push_back(y);
    }
    for (int32_t y : order)
        EGifPutLine(gif, const_cast<GifByteType*>(&indices[size_t(y) * size_t(width)]), width);
    // Closing writes the end of the stream, so out is complete only after this. The map is freed
    // separately because giflib made its own copy for the screen.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// Gives a zlib stream, with its header and checksum. compressBound is the worst case, so the
// buffer is large enough, and n comes back as the real length.
std::vector<uint8_t> deflateBytes(const std::vector<uint8_t>& bytes) {
    uLongf n = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> out(n);
    compress(out.data(), &n, bytes.data(), uLong(bytes.size()));
    out.resize(n);
    return out;
}

// Builds a tag with the long header: the low six bits set to 0x3f announce a 32-bit length, used
// here for short bodies too. Code 35 gives 35 << 6 | 0x3f = 0x08FF, stored low byte first as FF
// 08. The length counts the two id bytes, and the id is always 1.
std::vector<uint8_t> swfRecord(int code, const std::vector<uint8_t>& bodyAfterId) {
    uint32_t length = uint32_t(bodyAfterId.size() + 2);
    std::vector<uint8_t> record = {uint8_t((code << 6) | 0x3f), uint8_t(code >> 2), uint8_t(length),
                                   uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24), 1, 0};
    record.insert(record.end(), bodyAfterId.begin(), bodyAfterId.end());
    return record;
}

namespace {

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

// The stored length covers the image alone and marks where the alpha data starts, which then runs
// to the end of the record. alpha is appended as given, so any compression has to be done
// beforehand, for example with deflateBytes.
std::vector<uint8_t> jpeg3Record(const std::vector<uint8_t>& image, const std::vector<uint8_t>& alpha) {
    std::vector<uint8_t> body;
    putU32(body, uint32_t(image.size()));
    body.insert(body.end(), image.begin(), image.end());
    body.insert(body.end(), alpha.begin(), alpha.end());
    return swfRecord(35, body);
}

std::vector<uint8_t> jpeg4Record(const std::vector<uint8_t>& image, uint16_t deblocking,
                                 const std::vector<uint8_t>& alpha) {
    std::vector<uint8_t> body;
    // Counts the image bytes only, not the two deblocking bytes that stand between this length and
    // the image.
    putU32(body, uint32_t(image.size()));
    body.push_back(uint8_t(deblocking));
    body.push_back(uint8_t(deblocking >> 8));
    body.insert(body.end(), image.begin(), image.end());
    body.insert(body.end(), alpha.begin(), alpha.end());
    return swfRecord(90, body);
}

int jxrSamplesPerPixel(JxrSamples kind) {
    switch (kind) {
    case JxrSamples::Rgb: return 3;
    case JxrSamples::Gray: return 1;
    default: return 4;
    }
}

bool haveJxrTools() { return jxrtest::haveOracle(); }

namespace {

// The extension tells the command line programs which format to use, so it has to match the writer
// and reader chosen by kind in the two functions below.
const char* jxrSampleFile(JxrSamples kind) {
    switch (kind) {
    case JxrSamples::Rgba: return "samples.bmp";
    case JxrSamples::Cmyk: return "samples.tif";
    default: return "samples.pnm";
    }
}

}  // namespace

// Writes the samples to a file, runs JxrEncApp on it and reads the result into file. A failed
// write, a failed run or an empty result gives false.
bool jxrReferenceEncode(const std::string& name, int32_t width, int32_t height, JxrSamples kind,
                        const std::vector<uint8_t>& samples, const std::string& encoderArguments, Bytes& file) {
    std::string dir = jxrtest::scratchDirectory("image-" + name + "-enc");
    std::string in = dir + "/" + jxrSampleFile(kind);
    if (kind == JxrSamples::Cmyk) {
        if (!jxrtest::writeTiff(in, uint32_t(width), uint32_t(height), 4, 8, 1, 5, samples))
            return false;
    } else {
        jxrtest::Image image = jxrtest::blankImage(uint32_t(width), uint32_t(height), jxrSamplesPerPixel(kind), 255);
        image.samples.assign(samples.begin(), samples.end());
        if (!(kind == JxrSamples::Rgba ? jxrtest::writeBmp32(in, image) : jxrtest::writePnm(in, image)))
            return false;
    }
    if (!jxrtest::run("cd " + dir + " && JxrEncApp -i " + jxrSampleFile(kind) + " -o out.jxr " + encoderArguments))
        return false;
    file = jxrtest::readFile(dir + "/out.jxr");
    return !file.empty();
}

bool jxrReferenceDecode(const std::string& name, const Bytes& file, JxrSamples kind, const std::string& decoderFormat,
                        std::vector<uint8_t>& samples) {
    std::string dir = jxrtest::scratchDirectory("image-" + name + "-dec");
    if (!jxrtest::writeFile(dir + "/in.jxr", file))
        return false;
    std::string out = dir + "/" + jxrSampleFile(kind);
    if (!jxrtest::run("cd " + dir + " && JxrDecApp -i in.jxr -o " + jxrSampleFile(kind) + " -c " + decoderFormat))
        return false;
    // Failures before this point leave the caller's samples as they were; later ones may not.
    samples.clear();
    if (kind == JxrSamples::Cmyk) {
        uint32_t width = 0, height = 0;
        return jxrtest::readTiff(out, width, height, samples);
    }
    jxrtest::Image image;
    bool read = kind == JxrSamples::Rgba ? jxrtest::readBmp32(out, image) : jxrtest::readPnm(out, image);
    // Refuses a decoded file with another channel count than kind asks for, since its samples
    // would not line up with the expected ones.
    if (!read || image.channels != jxrSamplesPerPixel(kind))
        return false;
    samples.assign(image.samples.begin(), image.samples.end());
    return true;
}

// Draws the samples of one kind from a picture, pixel by pixel. Gray is the green byte, not a
// weighted brightness, and alpha survives only for Rgba.
std::vector<uint8_t> jxrSamplesOf(const RgbaImage& image, JxrSamples kind) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        const uint8_t* p = &image.rgba[i];
        switch (kind) {
        case JxrSamples::Rgb: out.insert(out.end(), p, p + 3); break;
        case JxrSamples::Gray: out.push_back(p[1]); break;
        case JxrSamples::Rgba: out.insert(out.end(), p, p + 4); break;
        case JxrSamples::Cmyk: {
            // Half of the common ink moves to black, so that all four channels carry data. RGB 200
            // 100 50 gives inks 55 155 205 with k = 55, stored as 28 128 178 27. Each ink plus
            // black still equals 255 minus its colour, and no ink drops below 0 because k is the
            // smallest.
            uint8_t c = uint8_t(255 - p[0]), m = uint8_t(255 - p[1]), y = uint8_t(255 - p[2]);
            uint8_t k = std::min({c, m, y});
            out.insert(out.end(), {uint8_t(c - k / 2), uint8_t(m - k / 2), uint8_t(y - k / 2), uint8_t(k / 2)});
            break;
        }
        }
    }
    return out;
}

}  // namespace tuvo::test
