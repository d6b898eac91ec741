#include "player/image/ImageDecodeJob.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "player/image/GifDecoder.h"
#include "player/image/JpegDecoder.h"
#include "player/image/JpegXrImageDecoder.h"
#include "player/image/KtfImageDecoder.h"
#include "player/image/PixelBuffer.h"
#include "player/image/PngDecoder.h"
#include "player/movie/swf/ContentSignatures.h"
#include "player/movie/swf/SwfTags.h"

namespace tuvo {

namespace {

// A zlib stream over the bytes [at, end) of the record, inflated in pieces.
class Inflater {
public:
    Inflater(const uint8_t* data, int32_t at, int32_t end) {
        stream_.next_in = const_cast<uint8_t*>(data + at);
        stream_.avail_in = uInt(std::max(end - at, 0));
        ok_ = inflateInit(&stream_) == Z_OK;
    }
    ~Inflater() {
        if (ok_)
            inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    enum Result { Full, Ended, Failed };
    // Fills out with n bytes. Ended: the stream (or its input) ended first;
    // the bytes not written are zero. Failed: any other zlib error (the
    // bytes not written are zero too).
    Result read(uint8_t* out, size_t n) {
        if (!ok_)
            return Failed;
        if (ended_) {
            std::memset(out, 0, n);
            return Ended;
        }
        stream_.next_out = out;
        stream_.avail_out = uInt(n);
        while (stream_.avail_out > 0) {
            int r = inflate(&stream_, Z_SYNC_FLUSH);
            if (r == Z_OK)
                continue;  // progress was made
            if (r == Z_STREAM_END || r == Z_BUF_ERROR) {
                // The stream's end, or its input ran out: nothing more comes.
                ended_ = true;
                break;
            }
            // What the stream gave before the error stays; the rest is zero.
            std::memset(stream_.next_out, 0, stream_.avail_out);
            ok_ = false;
            inflateEnd(&stream_);
            return Failed;
        }
        if (stream_.avail_out > 0) {
            std::memset(stream_.next_out, 0, stream_.avail_out);
            return Ended;
        }
        return Full;
    }

private:
    z_stream stream_{};
    bool ok_ = false;
    bool ended_ = false;
};

// The stored 32-bit pixels of a lossless row arrive as alpha, red, green,
// blue; the 16-bit ones big-endian.
void swapSampleBytes(uint8_t* row, int32_t format, int32_t width) {
    if (format == PixelFormat::Argb32) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = row + 4 * size_t(x);
            std::swap(p[0], p[3]);
            std::swap(p[1], p[2]);
        }
    } else if (format == PixelFormat::Rgb555) {
        for (int32_t x = 0; x < width; ++x)
            std::swap(row[2 * size_t(x)], row[2 * size_t(x) + 1]);
    }
}

// A premultiplied colour never exceeds its alpha; damaged data that does
// would overflow every blend, so each colour byte is held at the alpha.
uint32_t clampToAlpha(uint32_t c) {
    uint32_t a = c >> 24;
    uint32_t r = std::min((c >> 16) & 0xff, a), g = std::min((c >> 8) & 0xff, a), b = std::min(c & 0xff, a);
    return a << 24 | r << 16 | g << 8 | b;
}

// The colour table of a lossless palette image into the 257-word palette:
// 3 bytes a colour (red, green, blue; opaque), 4 with alpha. A stream that
// ends early leaves the colours not given transparent black; false for a
// damaged stream.
bool readColorTable(Inflater& in, uint32_t* palette, int32_t colors, bool withAlpha) {
    int32_t bytesPerColor = withAlpha ? 4 : 3;
    uint8_t entry[4];
    palette[0] = uint32_t(colors);
    for (int32_t i = 0; i < colors; ++i) {
        Inflater::Result r = in.read(entry, size_t(bytesPerColor));
        if (r == Inflater::Failed)
            return false;
        if (r == Inflater::Ended)
            break;
        uint32_t a = withAlpha ? entry[3] : 0xff;
        palette[i + 1] = clampToAlpha(a << 24 | uint32_t(entry[0]) << 16 | uint32_t(entry[1]) << 8 | entry[2]);
    }
    return true;
}

// JPEG data in movies often begins with the markers FF D9 FF D8 (an end of
// image, then a start) before the image's own start marker; libjpeg takes
// neither a first end marker nor a second start marker, so both are passed
// over (only the end marker when no start marker of the image follows).
void skipLeadingEndOfImage(SwfReader& reader, int32_t end) {
    const uint8_t* p = reader.data() + reader.position;
    int32_t left = end - reader.position;
    if (left < 4 || p[0] != 0xFF || p[1] != 0xD9 || p[2] != 0xFF || p[3] != 0xD8)
        return;
    reader.position += left >= 6 && p[4] == 0xFF && p[5] == 0xD8 ? 4 : 2;
}

}  // namespace

int32_t sniffImageKind(const uint8_t* b, int64_t n) {
    if (isPngSignature(b, n))
        return kDecoderPng;
    if (isGifSignature(b, n))
        return kDecoderGif;
    if (isJpegXrSignature(b, n))
        return kDecoderJpegXr;
    if (isKtfSignature(b, n))
        return kDecoderTexture;
    return kDecoderJpeg;
}

ImageDecodeJob::ImageDecodeJob(PixelBuffer& buffer, const EncodedImage& image) : buffer_(buffer), image_(image) {}

bool ImageDecodeJob::openReader(DecodeExtent extent) {
    headerOnly_ = extent == DecodeExtent::HeaderOnly;
    if (buffer_.bits())
        return false;
    buffer_.releasePixels();
    if (!image_.record || image_.length <= 0) {
        failed_ = true;
        return false;
    }
    reader_.init(image_.record, 0, image_.length);
    return true;
}

void ImageDecodeJob::init(DecodeExtent extent) {
    if (!openReader(extent))
        return;
    int code = reader_.readTagHeader(image_.length);
    if (code == SwfReader::kNotYet) {
        failed_ = true;
        return;
    }
    if (code == SwfReader::kBadHeader) {
        contentError_ = failed_ = true;
        return;
    }
    tagCode_ = code;
    // No read passes the tag's end.
    reader_.recordLimit = reader_.end;
    reader_.readU16();  // the character id
    started_ = true;
    switch (code) {
    case kTagDefineBits: useJpegTables(); break;
    case kTagDefineBitsLossless:
    case kTagDefineBitsLossless2: decoderKind_ = kDecoderSwfLossless; break;
    case kTagDefineBitsJpeg2:
    case kTagDefineBitsJpeg3:
    case kTagDefineBitsJpeg4: sniffJpegTag(); break;
    default: break;
    }
}

void ImageDecodeJob::initForFile(DecodeExtent extent) {
    if (!openReader(extent))
        return;
    reader_.recordLimit = reader_.end = image_.length;
    // As the image of a DefineBitsJPEG2 tag: no alpha plane follows.
    tagCode_ = kTagDefineBitsJpeg2;
    tagEnd_ = imageLength_ = image_.length;
    started_ = true;
    int32_t kind = sniffImageKind(image_.record, image_.length);
    if (kind == kDecoderJpeg && !isJpegSignature(image_.record, image_.length))
        kind = kDecoderNone;
    decoderKind_ = kind == kDecoderPng || kind == kDecoderGif || kind == kDecoderJpeg ? kind : kDecoderNone;
}

void ImageDecodeJob::sniffJpegTag() {
    tagEnd_ = reader_.end;
    int32_t imageEnd = tagEnd_;
    if (tagCode_ == kTagDefineBitsJpeg3 || tagCode_ == kTagDefineBitsJpeg4) {
        int32_t offset = reader_.readS32();
        if (offset < 0) {
            contentError_ = failed_ = true;
            return;
        }
        if (tagCode_ == kTagDefineBitsJpeg4)
            deblocking_ = uint16_t(reader_.readU16());
        // An offset past the tag: the image runs to the tag's end.
        imageEnd = int32_t(std::min<int64_t>(int64_t(reader_.position) + offset, tagEnd_));
    }
    if (reader_.error) {
        failed_ = true;
        return;
    }
    imageLength_ = std::max(imageEnd - reader_.position, 0);
    decoderKind_ = sniffImageKind(reader_.data() + reader_.position, imageLength_);
}

void ImageDecodeJob::decode() {
    if (failed_ || !started_ || buffer_.bits())
        return;
    switch (decoderKind_) {
    case kDecoderGif: decodeGif(); break;
    case kDecoderPng: decodePng(); break;
    case kDecoderJpeg: decodeJpeg(); break;
    case kDecoderJpegXr: decodeJpegXr(); break;
    case kDecoderSwfLossless: decodeSwfLossless(); break;
    case kDecoderTexture: decodeCompressedTexture(); break;
    default:
        // Anything unrecognised has no decoder: the decode fails rather
        // than leaving a buffer that looks as if its pixels were still to
        // come.
        failed_ = true;
        break;
    }
}

void ImageDecodeJob::decodeGif() {
    GifDecoder gif(reader_.data() + reader_.position, imageLength_, &buffer_);
    if (!gif.readHeader())
        return;
    if (headerOnly_) {
        buffer_.describe(PixelFormat::Indexed8, gif.screenWidth(), gif.screenHeight());
        buffer_.setHasAlpha(true);
        buffer_.alphaAfterDecode = true;
        return;
    }
    if (gif.decodeFirstImage())
        reader_.skipBytes(imageLength_);
    else
        failed_ = true;
}

void ImageDecodeJob::decodePng() {
    PngDecoder png(reader_.data() + reader_.position, imageLength_, &buffer_, image_.swfVersion);
    if (!png.readHeader())
        return;
    if (headerOnly_) {
        buffer_.describe(PixelFormat::Argb32, png.width(), png.height());
        buffer_.setHasAlpha(png.hasAlpha());
        return;
    }
    if (png.decode())
        reader_.skipBytes(imageLength_);
    else
        failed_ = true;
}

void ImageDecodeJob::decodeJpegXr() {
    JpegXrImageDecoder jxr(&buffer_, reader_.data() + reader_.position, imageLength_, image_.swfVersion);
    bool separateAlpha = false;
    if (!jxr.readHeader(&separateAlpha))
        return;
    if (headerOnly_) {
        buffer_.describe(PixelFormat::Argb32, jxr.width(), jxr.height());
        buffer_.setHasAlpha(jxr.hasAlpha());
        buffer_.alphaAfterDecode = separateAlpha;
        return;
    }
    if (jxr.decode())
        reader_.skipBytes(imageLength_);
    else
        failed_ = true;
}

void ImageDecodeJob::decodeCompressedTexture() {
    KtfImageDecoder ktf(&buffer_, reader_.data() + reader_.position, imageLength_, image_.swfVersion);
    if (!ktf.readHeader()) {
        failed_ = true;
        return;
    }
    if (headerOnly_) {
        buffer_.describe(PixelFormat::Argb32, ktf.width(), ktf.height());
        buffer_.setHasAlpha(ktf.hasAlpha());
        return;
    }
    if (ktf.decode())
        reader_.skipBytes(imageLength_);
    else
        failed_ = true;
}

void ImageDecodeJob::useJpegTables() {
    if (!image_.jpegTables) {
        failed_ = true;
        return;
    }
    // The tables stream first, then the image through the same decoder.
    SwfReader tables;
    tables.init(image_.jpegTables, 0, image_.jpegTablesLength);
    skipLeadingEndOfImage(tables, tables.end);
    JpegDecoder jpeg;
    bool badHuffman = false;
    if (!jpeg.open(tables, &badHuffman)) {
        // Tables the decoder refuses damage every DefineBits of the movie.
        contentError_ = badHuffman;
        return;
    }
    skipLeadingEndOfImage(reader_, reader_.end);
    jpeg.setReader(reader_);
    if (headerOnly_) {
        jpeg.readSize(buffer_);
        return;
    }
    // A failed decode leaves the buffer without pixels; the job is not
    // failed, so the next use tries again.
    buffer_.sharedTablesJpeg = jpeg.decode(buffer_, 0, 1);
}

void ImageDecodeJob::decodeJpeg() {
    // The reader's end is the image's end while libjpeg reads.
    int32_t imageEnd = reader_.position + imageLength_;
    reader_.end = imageEnd;
    skipLeadingEndOfImage(reader_, imageEnd);
    JpegDecoder jpeg;
    bool badHuffman = false;
    if (!jpeg.open(reader_, &badHuffman)) {
        failed_ = true;
        contentError_ = badHuffman;
        return;
    }
    bool alphaFollows = tagCode_ == kTagDefineBitsJpeg3 || (tagCode_ == kTagDefineBitsJpeg4 && imageEnd < tagEnd_);
    if (headerOnly_) {
        if (jpeg.readSize(buffer_))
            buffer_.setHasAlpha(alphaFollows);
        return;
    }
    if (!jpeg.decode(buffer_, deblocking_, 1)) {
        failed_ = true;
        return;
    }
    reader_.end = tagEnd_;
    reader_.position = imageEnd;
    if (alphaFollows)
        applyJpegAlpha();
}

void ImageDecodeJob::applyJpegAlpha() {
    buffer_.setHasAlpha(true);
    int32_t width = buffer_.width(), height = buffer_.height();
    std::unique_ptr<uint8_t[]> alpha(new uint8_t[size_t(width)]);
    Inflater in(reader_.data(), reader_.position, tagEnd_);
    PixelLock lock(buffer_, PixelAccess::Write);
    if (!buffer_.published())
        return;
    for (int32_t y = 0; y < height; ++y) {
        // A stream that ends early leaves the rest transparent.
        if (in.read(alpha.get(), size_t(width)) == Inflater::Failed)
            return;
        auto* row = reinterpret_cast<uint32_t*>(buffer_.rowAt(y));
        for (int32_t x = 0; x < width; ++x)
            row[x] = clampToAlpha(uint32_t(alpha[x]) << 24 | (row[x] & 0xffffff));
    }
}

void ImageDecodeJob::decodeSwfLossless() {
    int32_t format = int32_t(reader_.readU8());
    int32_t width = int32_t(reader_.readU16());
    int32_t height = int32_t(reader_.readU16());
    if (format > PixelFormat::VideoFrame || format == PixelFormat::VideoFrame) {
        // Format 6 names a video frame, which no tag can carry.
        failed_ = true;
        return;
    }
    bool withAlpha = tagCode_ == kTagDefineBitsLossless2;
    if (headerOnly_) {
        buffer_.describe(format, width, height);
        buffer_.setHasAlpha(withAlpha);
        return;
    }
    uint32_t palette[PixelBuffer::kPaletteWords] = {};
    bool indexed = format <= PixelFormat::Indexed8;
    int32_t colors = 0;
    if (indexed) {
        uint32_t countByte = reader_.readU8();
        colors = reader_.error ? 1 : int32_t(countByte) + 1;
    }
    Inflater in(reader_.data(), reader_.position, reader_.end);
    if (indexed && !readColorTable(in, palette, colors, withAlpha)) {
        failed_ = true;
        return;
    }
    if (!buffer_.allocate(format, width, height, indexed ? palette : nullptr))
        return;
    buffer_.setHasAlpha(withAlpha);
    PixelLock lock(buffer_, PixelAccess::Write);
    size_t rowBytes = size_t(rowBytesFor(format, width));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = buffer_.rowAt(y);
        // A damaged stream stops the decode; the rows it gave stay, in the
        // stored form like every other row.
        bool damaged = in.read(row, rowBytes) == Inflater::Failed;
        swapSampleBytes(row, format, width);
        if (format == PixelFormat::Argb32 && withAlpha) {
            auto* words = reinterpret_cast<uint32_t*>(row);
            for (int32_t x = 0; x < width; ++x)
                words[x] = clampToAlpha(words[x]);
        }
        if (damaged) {
            failed_ = true;
            return;
        }
    }
}

namespace {

// The lossless forms at 1/scale: each level row reduces scale stored rows
// by log2(scale) row-pair steps (downsampleRows2x), as the mip chain does
// level by level.
bool decodeLosslessScaled(PixelBuffer& level, SwfReader& reader, int32_t tagCode, int32_t scale) {
    int32_t format = int32_t(reader.readU8());
    int32_t width = int32_t(reader.readU16());
    int32_t height = int32_t(reader.readU16());
    if (reader.error ||
        (format != PixelFormat::Indexed8 && format != PixelFormat::Rgb555 && format != PixelFormat::Argb32))
        return false;
    bool withAlpha = tagCode == kTagDefineBitsLossless2;
    uint32_t palette[PixelBuffer::kPaletteWords] = {};
    int32_t colors = 0;
    if (format == PixelFormat::Indexed8) {
        uint32_t countByte = reader.readU8();
        colors = reader.error ? 1 : int32_t(countByte) + 1;
    }
    Inflater in(reader.data(), reader.position, reader.end);
    if (format == PixelFormat::Indexed8 && !readColorTable(in, palette, colors, withAlpha))
        return false;
    int32_t levelWidth = width / scale, levelHeight = height / scale;
    if (!level.allocate(PixelFormat::Argb32, levelWidth, levelHeight, nullptr, RowAlignment::Aligned32))
        return false;
    level.setHasAlpha(withAlpha);
    size_t rowBytes = size_t(rowBytesFor(format, width));
    std::vector<uint8_t> rows(rowBytes * size_t(scale));
    // Reduced rows of each step: step k halves scale >> k rows to half as
    // many, each half as wide.
    std::vector<uint32_t> reduced(size_t(scale / 2) * size_t(width / 2 + 1));
    PixelLock lock(level, PixelAccess::Write);
    for (int32_t y = 0; y < levelHeight; ++y) {
        for (int32_t r = 0; r < scale; ++r) {
            uint8_t* row = rows.data() + size_t(r) * rowBytes;
            if (in.read(row, rowBytes) == Inflater::Failed) {
                level.releasePixels();
                return false;
            }
            swapSampleBytes(row, format, width);
            if (format == PixelFormat::Argb32 && withAlpha) {
                auto* words = reinterpret_cast<uint32_t*>(row);
                for (int32_t x = 0; x < width; ++x)
                    words[x] = clampToAlpha(words[x]);
            }
        }
        const uint8_t* source = rows.data();
        size_t sourceStride = rowBytes;
        int32_t sourceFormat = format;
        int32_t w = width;
        for (int32_t n = scale; n > 1; n /= 2) {
            w /= 2;
            size_t stride = size_t(width / 2 + 1);
            auto* out = n == 2 ? reinterpret_cast<uint32_t*>(level.rowAt(y)) : reduced.data();
            for (int32_t pair = 0; pair < n / 2; ++pair)
                downsampleRows2x(source + size_t(2 * pair) * sourceStride, source + size_t(2 * pair + 1) * sourceStride,
                                 sourceFormat, palette, out + size_t(pair) * stride, n == 2 ? levelWidth : w);
            source = reinterpret_cast<const uint8_t*>(reduced.data());
            sourceStride = stride * 4;
            sourceFormat = PixelFormat::Argb32;
        }
    }
    return true;
}

// The JPEG forms at 1/scale: libjpeg's scaled output, then the alpha plane
// (tag 35, or 90 with alpha data) averaged over each scale x scale block.
bool decodeJpegScaled(PixelBuffer& level, SwfReader& reader, int32_t tagCode, int32_t scale) {
    int32_t tagEnd = reader.end;
    int32_t imageEnd = tagEnd;
    uint16_t deblocking = 0;
    if (tagCode == kTagDefineBitsJpeg3 || tagCode == kTagDefineBitsJpeg4) {
        int32_t offset = reader.readS32();
        if (offset < 0)
            return false;
        if (tagCode == kTagDefineBitsJpeg4)
            deblocking = uint16_t(reader.readU16());
        imageEnd = int32_t(std::min<int64_t>(int64_t(reader.position) + offset, tagEnd));
    }
    if (reader.error ||
        sniffImageKind(reader.data() + reader.position, std::max(imageEnd - reader.position, 0)) != kDecoderJpeg)
        return false;
    reader.end = imageEnd;
    skipLeadingEndOfImage(reader, imageEnd);
    JpegDecoder jpeg;
    if (!jpeg.open(reader) || !jpeg.decode(level, deblocking, scale))
        return false;
    int32_t fullWidth = jpeg.imageWidth(), fullHeight = jpeg.imageHeight();
    bool alphaFollows = tagCode == kTagDefineBitsJpeg3 || (tagCode == kTagDefineBitsJpeg4 && imageEnd < tagEnd);
    if (!alphaFollows)
        return true;
    level.setHasAlpha(true);
    Inflater in(reader.data(), imageEnd, tagEnd);
    std::vector<uint8_t> alpha(size_t(fullWidth) * size_t(scale));
    std::vector<uint32_t> sums(size_t(level.width()));
    PixelLock lock(level, PixelAccess::Write);
    for (int32_t y = 0; y < level.height(); ++y) {
        int32_t rows = std::min(scale, fullHeight - y * scale);
        std::fill(sums.begin(), sums.end(), 0u);
        for (int32_t r = 0; r < rows; ++r) {
            // The rest of the stream past its end reads 0 (transparent).
            if (in.read(alpha.data(), size_t(fullWidth)) == Inflater::Failed) {
                level.releasePixels();
                return false;
            }
            for (int32_t x = 0; x < fullWidth; ++x)
                sums[size_t(x / scale)] += alpha[size_t(x)];
        }
        auto* row = reinterpret_cast<uint32_t*>(level.rowAt(y));
        for (int32_t x = 0; x < level.width(); ++x) {
            uint32_t a = sums[size_t(x)] / uint32_t(scale * scale);
            row[x] = clampToAlpha(a << 24 | (row[x] & 0xffffff));
        }
    }
    return true;
}

}  // namespace

bool decodeSwfBitmapScaled(PixelBuffer& level, const EncodedImage& top, int32_t scale) {
    if ((scale != 2 && scale != 4 && scale != 8) || !top.record || top.length <= 0)
        return false;
    SwfReader reader;
    reader.init(top.record, 0, top.length);
    int code = reader.readTagHeader(top.length);
    if (code < 0)
        return false;
    reader.recordLimit = reader.end;
    reader.readU16();  // the character id
    bool ok = false;
    switch (code) {
    case kTagDefineBitsLossless:
    case kTagDefineBitsLossless2: ok = decodeLosslessScaled(level, reader, code, scale); break;
    case kTagDefineBitsJpeg2:
    case kTagDefineBitsJpeg3:
    case kTagDefineBitsJpeg4: ok = decodeJpegScaled(level, reader, code, scale); break;
    default: break;
    }
    if (!ok)
        level.releasePixels();
    return ok && level.bits() != nullptr;
}

bool decodeImageFileNow(PixelBuffer& buffer, const EncodedImage& file, DecodeExtent extent) {
    bool headerOnly = extent == DecodeExtent::HeaderOnly;
    ImageDecodeJob job(buffer, file);
    job.initForFile(extent);
    job.decode();
    if (headerOnly)
        return buffer.bits() || buffer.width() > 0;
    return buffer.bits() != nullptr;
}

bool decodeNow(PixelBuffer& buffer, const EncodedImage& image, DecodeExtent extent, bool* contentError) {
    bool headerOnly = extent == DecodeExtent::HeaderOnly;
    ImageDecodeJob job(buffer, image);
    job.init(extent);
    job.decode();
    if (contentError)
        *contentError = job.contentError();
    if (headerOnly)
        return buffer.bits() || buffer.width() > 0;
    return buffer.bits() != nullptr;
}

}  // namespace tuvo
