/*
 * Decodes screen video frames of two format versions into a grid of blocks and paints that grid
 * into a 32-bit pixel buffer. decodeFrame reads the header, fits the grid to it and lets
 * decodeBlocks walk the length-prefixed blocks, each going to decodeBlock1 or decodeBlock2. Blocks
 * keep their pixels, three bytes each in blue, green, red order, from frame to frame, so a frame
 * needs to carry only what changed. Version 2 also keeps earlier images and compressed-colour
 * bytes per block as a base and dictionary for later ones. Frames must therefore be decoded in
 * stream order.
 */
#include "player/codecs/screen/ScreenVideoCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace tuvo {

namespace {

// The palette of version 2 until a frame sends its own (0xRRGGBB).
constexpr uint32_t kDefaultPalette[128] = {
    0x000000, 0x333333, 0x666666, 0x999999, 0xCCCCCC, 0xFFFFFF, 0x330000, 0x660000, 0x990000, 0xCC0000, 0xFF0000,
    0x003300, 0x006600, 0x009900, 0x00CC00, 0x00FF00, 0x000033, 0x000066, 0x000099, 0x0000CC, 0x0000FF, 0x333300,
    0x666600, 0x999900, 0xCCCC00, 0xFFFF00, 0x003333, 0x006666, 0x009999, 0x00CCCC, 0x00FFFF, 0x330033, 0x660066,
    0x990099, 0xCC00CC, 0xFF00FF, 0xFFFF33, 0xFFFF66, 0xFFFF99, 0xFFFFCC, 0xFF33FF, 0xFF66FF, 0xFF99FF, 0xFFCCFF,
    0x33FFFF, 0x66FFFF, 0x99FFFF, 0xCCFFFF, 0xCCCC33, 0xCCCC66, 0xCCCC99, 0xCCCCFF, 0xCC33CC, 0xCC66CC, 0xCC99CC,
    0xCCFFCC, 0x33CCCC, 0x66CCCC, 0x99CCCC, 0xFFCCCC, 0x999933, 0x999966, 0x9999CC, 0x9999FF, 0x993399, 0x996699,
    0x99CC99, 0x99FF99, 0x339999, 0x669999, 0xCC9999, 0xFF9999, 0x666633, 0x666699, 0x6666CC, 0x6666FF, 0x663366,
    0x669966, 0x66CC66, 0x66FF66, 0x336666, 0x996666, 0xCC6666, 0xFF6666, 0x333366, 0x333399, 0x3333CC, 0x3333FF,
    0x336633, 0x339933, 0x33CC33, 0x33FF33, 0x663333, 0x993333, 0xCC3333, 0xFF3333, 0x003366, 0x336600, 0x660033,
    0x006633, 0x330066, 0x663300, 0x336699, 0x669933, 0x993366, 0x339966, 0x663399, 0x996633, 0x6699CC, 0x99CC66,
    0xCC6699, 0x66CC99, 0x9966CC, 0xCC9966, 0x99CCFF, 0xCCFF99, 0xFF99CC, 0x99FFCC, 0xCC99FF, 0xFFCC99, 0x111111,
    0x222222, 0x444444, 0x555555, 0xAAAAAA, 0xBBBBBB, 0xDDDDDD, 0xEEEEEE,
};

// The farthest distance back that deflate data can refer to.
constexpr size_t kWindowBytes = 32768;

// Room for an inflated block: 3.12 bytes per pixel plus 64, rounded down to a multiple of 16, but
// at least 1024. A 64x64 block gives 12779 + 64 = 12843, rounded to 12832, which is above the
// 12288 bytes of its pixels.
size_t minimumBuffer(int32_t blockWidth, int32_t blockHeight) {
    return std::max<size_t>(1024, (size_t(blockWidth) * size_t(blockHeight) * 312 / 100 + 64) & 0x7FFFFFF0);
}

// An inflater over a zlib stream (window bits 15) or, primed, a raw one
// (-15) whose window first takes the priming bytes as a stored block.
class BlockInflater {
public:
    // Null allocator fields make zlib use its own allocation functions, and inflateInit2 reads
    // them, so the struct must be cleared before open.
    BlockInflater() { std::memset(&z_, 0, sizeof z_); }
    // Covers the paths that leave before close; open_ keeps the stream from being ended twice.
    ~BlockInflater() {
        if (open_)
            inflateEnd(&z_);
    }
    bool open(const std::vector<uint8_t>* priming) {
        open_ = inflateInit2(&z_, priming ? -15 : 15) == Z_OK;
        if (!open_ || !priming)
            return open_;
        // Only the last 32 KiB can be referred to: one stored block of them.
        size_t n = std::min(priming->size(), kWindowBytes);
        // Points at the last n bytes; the data compressed against this priming counts its
        // distances back from the end.
        const uint8_t* from = priming->data() + priming->size() - n;
        // Header of a stored deflate block: a zero byte (not the final block, type stored), then
        // the length and its complement, both low byte first. For n = 768 = 0x0300 it is 00 00 03
        // FF FC. Not being final matters, as the real data follows in the same stream. The largest
        // n, 32768, still fits the 16-bit length.
        uint8_t header[5] = {0x00, uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)};
        // The priming comes out again as output, which nobody needs. zlib keeps its own copy in
        // the window, so this buffer can go once open returns.
        std::vector<uint8_t> sink(n);
        z_.next_out = sink.data();
        z_.avail_out = uInt(n);
        for (const auto& [bytes, count] : {std::pair<const uint8_t*, size_t>{header, 5}, {from, n}}) {
            z_.next_in = const_cast<Bytef*>(bytes);
            z_.avail_in = uInt(count);
            if (inflate(&z_, Z_SYNC_FLUSH) != Z_OK)
                return false;
        }
        // Both counts at 0 mean that the whole priming went through and sits in the window.
        return z_.avail_in == 0 && z_.avail_out == 0;
    }
    // Inflates into out; false on an error (what came out stays, the rest
    // is cleared when clearRest is set).
    bool inflateInto(const uint8_t* in, size_t length, uint8_t* out, size_t outLength, size_t* produced) {
        z_.next_in = const_cast<Bytef*>(in);
        z_.avail_in = uInt(length);
        z_.next_out = out;
        z_.avail_out = uInt(outLength);
        int result = inflate(&z_, Z_SYNC_FLUSH);
        *produced = outLength - z_.avail_out;
        // The stream need not reach its end marker: running out of input, or filling the output,
        // still counts as success. Only damaged data or a stall with input left over is an error.
        return result == Z_OK || result == Z_STREAM_END || (result == Z_BUF_ERROR && z_.avail_in == 0);
    }
    bool close() {
        // Cleared first, so the destructor doesn't end the stream again.
        open_ = false;
        return inflateEnd(&z_) == Z_OK;
    }

private:
    z_stream z_;
    bool open_ = false;
};

}  // namespace

size_t ScreenVideoCodec::scratchSize() const { return minimumBuffer(blockWidth_, blockHeight_); }

// With unchanged geometry this returns at once and the blocks keep the images that later frames
// build on. Any change throws all of them away and starts with an empty grid.
bool ScreenVideoCodec::setGeometry(int32_t imageWidth, int32_t imageHeight, int32_t blockWidth, int32_t blockHeight) {
    if (!blocks_.empty() && imageWidth == imageWidth_ && imageHeight == imageHeight_ && blockWidth == blockWidth_ &&
        blockHeight == blockHeight_)
        return true;
    imageWidth_ = imageWidth;
    imageHeight_ = imageHeight;
    blockWidth_ = blockWidth;
    blockHeight_ = blockHeight;
    // Rounds up, so a partial block at the edge gets its own column: 100 pixels in blocks of 32
    // make (100 + 31) / 32 = 4 columns, the last one 4 pixels wide.
    columns_ = (imageWidth + blockWidth - 1) / blockWidth;
    rows_ = (imageHeight + blockHeight - 1) / blockHeight;
    blocks_.clear();
    blocks_.resize(size_t(columns_) * size_t(rows_));
    for (int32_t r = 0; r < rows_; ++r)
        for (int32_t c = 0; c < columns_; ++c) {
            Block& b = blocks_[size_t(r) * size_t(columns_) + size_t(c)];
            // Only the last row and column are cut short. Row 0 is the bottom of the picture, so
            // the short row is the one at the top.
            b.rows = r == rows_ - 1 && imageHeight % blockHeight ? imageHeight % blockHeight : blockHeight;
            b.columns = c == columns_ - 1 && imageWidth % blockWidth ? imageWidth % blockWidth : blockWidth;
        }
    // Has to come after the block size is stored, since scratchSize is worked out from it.
    scratch_.assign(scratchSize(), 0);
    return true;
}

ScreenVideoResult ScreenVideoCodec::decodeFrame(const uint8_t* data, size_t length) {
    // At least 7 bytes are needed, which covers the five header bytes and the flags byte of
    // version 2. A first byte up to 15 has an empty upper half and is refused.
    if (!data || length <= 6 || data[0] <= 15)
        return kScreenHeaderRefused;
    bool version2 = (data[0] & 0x0f) == 6;
    // Each pair of bytes holds a block size in its top 4 bits and an image size in the other 12.
    // The bytes 0x31 0x40 mean blocks of (3 + 1) * 16 = 64 and a width of 0x140 = 320. Block sizes
    // thus run from 16 to 256 and image sizes up to 4095.
    int32_t blockWidth = ((data[1] >> 4) + 1) * 16;
    int32_t width = (data[1] & 0x0f) << 8 | data[2];
    int32_t blockHeight = ((data[3] >> 4) + 1) * 16;
    int32_t height = (data[3] & 0x0f) << 8 | data[4];
    if (width == 0 || height == 0)
        return kScreenHeaderRefused;
    setGeometry(width, height, blockWidth, blockHeight);
    size_t at = 5;
    if (!version2)
        return decodeBlocks(data, length, at, BlockFormat::Version1);
    uint8_t flags = data[at++];
    // Runs once, at the first version 2 frame. The palette is set here only, so one sent by a
    // frame stays in force for the frames after it.
    if (colourTable_.empty()) {
        colourTable_.resize(32768);
        // Spreads 5 bits each of red, green and blue over the top of their bytes and leaves the
        // low 3 bits 0: 0x7FFF becomes 0xF8F8F8.
        for (uint32_t i = 0; i < 32768; ++i)
            colourTable_[i] = ((i << 9) & 0xF80000) | ((i << 6) & 0xF800) | ((i << 3) & 0xF8);
        palette_.assign(kDefaultPalette, kDefaultPalette + 128);
    }
    // decodeBlock2 skips a block already marked, so the marks must be cleared before each block
    // set.
    for (Block& b : blocks_)
        b.updated = false;
    if (flags & 1)
        readPalette(data, length, at);
    size_t before = at;
    ScreenVideoResult result = decodeBlocks(data, length, at, BlockFormat::Version2);
    if (result != kScreenOk)
        return result;
    if (at == before)
        return kScreenNothingDecoded;
    // The second set runs over the same blocks; with the marks of the first set still on,
    // decodeBlock2 would pass over the ones just filled.
    if ((flags & 2) && at < length) {
        // The key image: a second block set.
        for (Block& b : blocks_)
            b.updated = false;
        result = decodeBlocks(data, length, at, BlockFormat::Version2);
    }
    return result;
}

void ScreenVideoCodec::readPalette(const uint8_t* data, size_t length, size_t& at) {
    if (length - at < 2) {
        // Moves to the end, so that decodeBlocks finds no data and reports the frame as cut off.
        at = length;
        return;
    }
    size_t n = size_t(data[at]) << 8 | data[at + 1];
    at += 2;
    if (n == 0 || n > length - at)
        return;
    uLongf out = uLongf(scratch_.size());
    // Only a result of exactly 128 * 3 = 384 bytes replaces the palette. Anything else leaves the
    // old one in place, and the cursor still moves past the data. The scratch buffer has at least
    // 1024 bytes, so a valid palette fits.
    if (uncompress(scratch_.data(), &out, data + at, uLong(n)) == Z_OK && out == 384) {
        for (size_t i = 0; i < 128; ++i)
            palette_[i] = uint32_t(scratch_[i * 3]) << 16 | uint32_t(scratch_[i * 3 + 1]) << 8 | scratch_[i * 3 + 2];
    }
    at += n;
}

// Reads one size-prefixed entry per block, in grid order from the bottom left, and moves at along
// for the caller. The data must have an entry for every block; if it ends early or a block fails,
// the blocks decoded before that keep their new content.
ScreenVideoResult ScreenVideoCodec::decodeBlocks(const uint8_t* data, size_t length, size_t& at, BlockFormat format) {
    const bool version2 = format == BlockFormat::Version2;
    for (Block& block : blocks_) {
        if (length - at < 2)
            return kScreenBlockPastEnd;
        size_t size = size_t(data[at]) << 8 | data[at + 1];
        at += 2;
        // Size 0 marks an unchanged block, which keeps its image. It also means that the block
        // decoders get at least one byte.
        if (size == 0)
            continue;
        if (size > length - at)
            return kScreenBlockPastEnd;
        ScreenVideoResult r = version2 ? decodeBlock2(block, data + at, size) : decodeBlock1(block, data + at, size);
        at += size;
        if (r != kScreenOk)
            return r;
    }
    return kScreenOk;
}

ScreenVideoResult ScreenVideoCodec::decodeBlock1(Block& block, const uint8_t* data, size_t size) {
    size_t needed = size_t(block.rows) * size_t(block.columns) * 3;
    // Blocks at the edge need fewer bytes than a full one, but their data may inflate to more;
    // uncompress would fail if that didn't fit, so the buffer has full-block size and is cut
    // afterwards. Output that falls short leaves zeros, which is black.
    std::vector<uint8_t> out(std::max(needed, minimumBuffer(blockWidth_, blockHeight_)), 0);
    uLongf produced = uLongf(out.size());
    if (uncompress(out.data(), &produced, data, uLong(size)) != Z_OK)
        return kScreenInflateFailed;
    out.resize(needed);
    block.image = std::move(out);
    return kScreenOk;
}

// Expands colour codes of one or two bytes into blue, green, red triples. It stops when either
// buffer is used up, so output beyond the last code keeps what it held.
void ScreenVideoCodec::convertColours(const uint8_t* in, size_t length, uint8_t* out, size_t outLength) const {
    size_t i = 0, o = 0;
    while (i < length && o + 3 <= outLength) {
        uint32_t colour;
        if (in[i] & 0x80) {
            if (i + 1 >= length)
                break;
            // A set top bit marks a two-byte code with a 15-bit colour, high byte first: FC 00
            // gives index 0x7C00, which is 0xF80000, pure red. A code whose second byte is missing
            // is dropped.
            colour = colourTable_[((uint32_t(in[i]) << 8) & 0x7fff) | in[i + 1]];
            i += 2;
        } else {
            colour = palette_[in[i]];
            i += 1;
        }
        out[o] = uint8_t(colour);
        out[o + 1] = uint8_t(colour >> 8);
        out[o + 2] = uint8_t(colour >> 16);
        o += 3;
    }
}

// The format byte steers everything: bits 3 and 4 give the depth (0 for plain pixels, otherwise
// colour codes), bit 2 announces a row range, bit 0 asks for priming. 0x14, for instance, is depth
// 2 with a row range and no priming. The block's image is replaced only after its data inflated
// without error.
ScreenVideoResult ScreenVideoCodec::decodeBlock2(Block& block, const uint8_t* data, size_t size) {
    if (block.updated)
        return kScreenOk;
    size_t p = 0;
    block.format = data[p++];
    uint8_t depth = (block.format >> 3) & 3;
    bool difference = block.format & 4;
    if (difference) {
        if (size < 3)
            return kScreenBlockPastEnd;
        block.pixelStart = data[p++];
        block.pixelHeight = data[p++];
    }
    const uint8_t* zdata = data + p;
    size_t zlength = size - p;
    size_t rowBytes = size_t(block.columns) * 3;
    size_t needed = rowBytes * size_t(block.rows);
    // With the low three bits clear the block stands on its own and needs nothing from earlier
    // frames.
    if ((block.format & 7) == 0) {
        if (depth == 0) {
            std::vector<uint8_t> out(std::max(needed, scratch_.size()), 0);
            uLongf produced = uLongf(out.size());
            if (uncompress(out.data(), &produced, zdata, uLong(zlength)) != Z_OK)
                return kScreenInflateFailed;
            out.resize(needed);
            block.image = std::move(out);
        } else {
            uLongf produced = uLongf(scratch_.size());
            if (uncompress(scratch_.data(), &produced, zdata, uLong(zlength)) != Z_OK)
                return kScreenInflateFailed;
            // Kept as colour codes, before conversion, because later primed blocks with a depth
            // refer back to these bytes and not to pixels.
            block.previousRaw.assign(scratch_.begin(), scratch_.begin() + std::ptrdiff_t(produced));
            block.image.assign(needed, 0);
            convertColours(scratch_.data(), produced, block.image.data(), needed);
        }
    } else {
        if (block.previousImage.empty())
            return kScreenPrimingMissing;
        // The rows a difference block leaves come from the previous image.
        size_t first = 0, count = size_t(block.rows);
        // A height of 0 stands for the whole block. Otherwise a start of 10 and a height of 20
        // replace rows 10 to 29, counted from the bottom.
        if (difference && block.pixelHeight != 0) {
            if (size_t(block.pixelStart) + block.pixelHeight > size_t(block.rows))
                return kScreenBlockPastEnd;
            first = block.pixelStart;
            count = block.pixelHeight;
        }
        // Works on a copy, so a failure further down leaves the block as it was.
        std::vector<uint8_t> image = block.previousImage;
        image.resize(needed, 0);
        const std::vector<uint8_t>* priming = nullptr;
        if (block.format & 1) {
            // The dictionary must be in the same form as the data: colour codes when the block has
            // a depth and such bytes were kept, otherwise the pixels of the previous image.
            bool raw = depth != 0 && (!block.previousRaw.empty() || block.previousImage.empty());
            priming = raw ? &block.previousRaw : &block.previousImage;
            if (priming->empty())
                return kScreenPrimingMissing;
        }
        BlockInflater inflater;
        if (!inflater.open(priming))
            return kScreenInflateFailed;
        uint8_t* region = image.data() + first * rowBytes;
        size_t regionBytes = count * rowBytes;
        size_t produced = 0;
        bool inflated;
        // Plain pixels inflate straight into their rows, limited to the region. Colour codes have
        // to go through the scratch buffer first, as their length differs from that of the pixels.
        if (depth == 0) {
            inflated = inflater.inflateInto(zdata, zlength, region, regionBytes, &produced);
            if (!inflated)
                std::memset(region + produced, 0, regionBytes - produced);
        } else {
            inflated = inflater.inflateInto(zdata, zlength, scratch_.data(), scratch_.size(), &produced);
            if (inflated)
                convertColours(scratch_.data(), produced, region, regionBytes);
        }
        // close stands first so that it runs whether or not inflating worked.
        if (!inflater.close() || !inflated)
            return kScreenInflateFailed;
        block.image = std::move(image);
    }
    // From here on this image is the base for the next difference block. The early returns above
    // skip this, so a failed block keeps its old base.
    block.previousImage = block.image;
    block.updated = true;
    return kScreenOk;
}

// Writes the whole image as blue, green, red and an alpha of 255. The buffer must have
// imageHeight_ rows, rowBytes apart, each with room for imageWidth_ * 4 bytes.
void ScreenVideoCodec::paint(uint8_t* pixels, int64_t rowBytes) const {
    for (int32_t r = rows_ - 1; r >= 0; --r) {
        for (int32_t c = 0; c < columns_; ++c) {
            const Block& b = block(r, c);
            for (int32_t y = 0; y < b.rows; ++y) {
                int32_t imageRow = r * blockHeight_ + y;  // from the bottom
                // Blocks and their rows are stored from the bottom up, the output from the top
                // down: in an image 240 high, row 0 of block row 0 goes to output row 239.
                uint8_t* out = pixels + int64_t(imageHeight_ - 1 - imageRow) * rowBytes + int64_t(c) * blockWidth_ * 4;
                // A block that has not been decoded since the geometry was set has no image and is
                // painted opaque black.
                const uint8_t* in = b.image.empty() ? nullptr : b.image.data() + size_t(y) * size_t(b.columns) * 3;
                for (int32_t x = 0; x < b.columns; ++x) {
                    out[x * 4] = in ? in[x * 3] : 0;
                    out[x * 4 + 1] = in ? in[x * 3 + 1] : 0;
                    out[x * 4 + 2] = in ? in[x * 3 + 2] : 0;
                    out[x * 4 + 3] = 255;
                }
            }
        }
    }
}

}  // namespace tuvo
