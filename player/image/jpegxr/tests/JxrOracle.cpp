/*
 * Supplies the test side of the JPEG XR comparisons: it generates images, moves them through
 * simple file formats, runs the reference tools in a shell and drives our own codec in both
 * directions. Images are interleaved samples, one 32-bit value each, with rows from top to bottom;
 * the file readers and writers convert to and from the byte and row order of their format. The
 * codec exchanges macroblocks of 16 x 16 pixels through callbacks, which find their image through
 * the codec's host data pointer. Decoding first takes offsets and sizes from the container and
 * then hands the codestream to the codec, while encoding needs the container set up before the
 * codec writes into it. Failures come back as false or as a nonzero error code.
 */
#include "player/image/jpegxr/tests/JxrOracle.h"

#include "player/image/jpegxr/JxrCodec.h"
#include "player/image/jpegxr/JxrContainer.h"
#include "player/image/jpegxr/JxrPixelFormatTable.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

namespace tuvo::jxrtest {

// Replaces each hyphen by an underscore, because GoogleTest rejects hyphens in parameter names.
// Two names that differ only in that character would collide.
std::string testName(const char* name)
{
    std::string n = name;
    for (char& ch : n)
        if (ch == '-')
            ch = '_';
    return n;
}

namespace {

// The reference tools' inputs and outputs live in one folder of this process under the
// system's temporary folder, removed when the process ends: a test binary run from the
// source tree must not leave files there.
struct ScratchRoot {
    // The process id keeps test binaries that run at the same time out of each other's folders.
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("tuvo-jxr-" + std::to_string(static_cast<long>(getpid())));
    ~ScratchRoot()
    {
        // The overload with an error code doesn't throw for file system errors; an exception
        // leaving a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

// Returns an empty folder of the given name below the process's scratch root. Asking again for the
// same name deletes what the earlier call's user left there, so each test needs its own name.
std::string scratchDirectory(const std::string& name)
{
    // Created at the first call and destroyed at normal process exit, which is when the whole tree
    // is removed. A process that is killed leaves its folder behind.
    static ScratchRoot root;
    std::filesystem::path dir = root.path / name;
    // Old output has to go first: otherwise a file from an earlier run could be read as if the
    // tool had just produced it.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// Writes binary gray (P5) for one channel and colour (P6) for any other count, so a colour image
// must have exactly three channels. If the file can't be opened, the writes do nothing and the
// result is false.
bool writePnm(const std::string& path, const Image& image)
{
    std::ofstream out(path, std::ios::binary);
    out << (image.channels == 1 ? "P5" : "P6") << "\n" << image.width << " " << image.height << "\n" << image.maxValue << "\n";
    for (uint32_t v : image.samples) {
        // PNM stores 16-bit samples high byte first: 0x1234 goes out as 0x12, 0x34. With a
        // maxValue up to 255 only the low byte is written.
        if (image.maxValue > 255)
            out.put(static_cast<char>(v >> 8));
        out.put(static_cast<char>(v & 0xFF));
    }
    return static_cast<bool>(out);
}

// Reads a binary PNM file and replaces the image's geometry and samples. The byte order of 16-bit
// samples is the caller's choice, since the reference decoder departs from the usual high byte
// first. The header is expected without comment lines.
bool readPnm(const std::string& path, Image& image, bool littleEndian)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    // A file that couldn't be opened leaves magic empty and ends here too, with the image
    // unchanged.
    if (magic != "P5" && magic != "P6")
        return false;
    image.channels = magic == "P5" ? 1 : 3;
    in >> image.width >> image.height >> image.maxValue;
    // Skips the single whitespace character after the maximum value. Using >> instead would also
    // swallow pixel bytes that happen to look like whitespace.
    in.get();
    // The reference decoder labels 16-bit gray output "P6"; the size tells.
    std::streampos start = in.tellg();
    in.seekg(0, std::ios::end);
    // The number of bytes after the header shows how many channels there really are.
    size_t remaining = static_cast<size_t>(in.tellg() - start);
    in.seekg(start);
    size_t bytesPerSample = image.maxValue > 255 ? 2 : 1;
    // A 45 x 40 image with 16-bit samples has 3600 bytes left when it is gray and 10800 when it is
    // RGB, so the first size overrides the label.
    if (remaining == static_cast<size_t>(image.width) * image.height * bytesPerSample)
        image.channels = 1;
    size_t n = static_cast<size_t>(image.width) * image.height * image.channels;
    image.samples.assign(n, 0);
    for (size_t i = 0; i < n; i++) {
        // At the end of the file get() sets the stream's fail state, so a file that is too short
        // still fills the samples but makes the final return false.
        uint32_t v = static_cast<uint8_t>(in.get());
        if (image.maxValue > 255) {
            uint32_t second = static_cast<uint8_t>(in.get());
            // The bytes 0x34, 0x12 become 0x1234 when littleEndian is set and 0x3412 otherwise.
            v = littleEndian ? v | (second << 8) : (v << 8) | second;
        }
        image.samples[i] = v;
    }
    return static_cast<bool>(in);
}

namespace {

// Appends the low bytes of value, least significant first: 54 in four bytes is 0x36, 0, 0, 0.
// bytes must not exceed 4, as a 32-bit value can't be shifted by 32.
void putLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

// Writes an uncompressed 32-bit BMP from an image that must have four channels of 8 bits, since
// pixels are addressed in steps of four samples and cut to one byte.
bool writeBmp32(const std::string& path, const Image& image)
{
    uint32_t size = image.width * image.height * 4;
    std::vector<uint8_t> out = {'B', 'M'};
    putLe(out, 54 + size, 4);
    putLe(out, 0, 4);
    // Pixel data start right after the 14-byte file header and the 40-byte info header.
    putLe(out, 54, 4);
    for (uint32_t v : {40u, image.width, image.height})
        putLe(out, v, 4);
    putLe(out, 1, 2);
    putLe(out, 32, 2);
    for (uint32_t v : {0u, size, 2835u, 2835u, 0u, 0u})
        putLe(out, v, 4);
    // A positive height in the header means that the bottom row comes first. Testing before the
    // decrement lets the unsigned counter reach row 0 and stop.
    for (uint32_t row = image.height; row-- > 0;)
        for (uint32_t x = 0; x < image.width; x++) {
            const uint32_t* p = &image.samples[(static_cast<size_t>(row) * image.width + x) * 4];
            // BMP stores blue, green, red, alpha, so channels 0 and 2 trade places. Rows need no
            // padding, as four-byte pixels always end on a four-byte boundary.
            for (int c : {2, 1, 0, 3})
                out.push_back(static_cast<uint8_t>(p[c]));
        }
    return writeFile(path, out);
}

// Reads a 32-bit BMP into a four-channel image, undoing the channel and row order. The image is
// replaced only after all checks have passed.
bool readBmp32(const std::string& path, Image& image)
{
    std::vector<uint8_t> in = readFile(path);
    // The size test comes first so that the fixed header positions below can be read without a
    // further check.
    if (in.size() < 54 || in[0] != 'B' || in[1] != 'M')
        return false;
    auto le = [&](size_t at) { return in[at] | (in[at + 1] << 8) | (in[at + 2] << 16) | (uint32_t(in[at + 3]) << 24); };
    uint32_t offset = le(10), width = le(18);
    // The height is signed: a negative value marks a file whose rows run from top to bottom.
    int32_t height = static_cast<int32_t>(le(22));
    if ((in[28] | (in[29] << 8)) != 32)
        return false;
    bool bottomUp = height > 0;
    uint32_t rows = static_cast<uint32_t>(bottomUp ? height : -height);
    if (in.size() < offset + static_cast<size_t>(width) * rows * 4)
        return false;
    image = blankImage(width, rows, 4, 255);
    for (uint32_t r = 0; r < rows; r++)
        for (uint32_t x = 0; x < width; x++) {
            const uint8_t* p = &in[offset + (static_cast<size_t>(r) * width + x) * 4];
            // In a bottom-up file of three rows, stored row 0 is image row 2.
            uint32_t y = bottomUp ? rows - 1 - r : r;
            image.at(x, y, 0) = p[2];
            image.at(x, y, 1) = p[1];
            image.at(x, y, 2) = p[0];
            image.at(x, y, 3) = p[3];
        }
    return true;
}

// Writes a little-endian, uncompressed TIFF with a single strip. data must already hold the
// samples as they are to appear in the file, interleaved and with multi-byte values low byte
// first; its length is recorded, not checked against the geometry.
bool writeTiff(const std::string& path, uint32_t width, uint32_t height, int samplesPerPixel, int bits,
               int sampleFormat, int photometric, const std::vector<uint8_t>& data)
{
    // Header, pixel data, the per-sample arrays, then the directory.
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    auto spp = static_cast<uint32_t>(samplesPerPixel);
    // The data follow the 8-byte header. Behind them lie two arrays of 16-bit values, one entry
    // per sample each, which take 4 * spp bytes.
    uint32_t arrays = 8 + static_cast<uint32_t>(data.size());
    uint32_t directory = arrays + 4 * spp;
    // TIFF wants the directory at an even offset. With 25 data bytes and one sample per pixel, the
    // arrays start at 33 and end at 37, so the directory moves to 38.
    directory += directory & 1;
    putLe(out, directory, 4);
    out.insert(out.end(), data.begin(), data.end());
    // The first pass writes the bits per sample, the second the sample formats. They are written
    // even when the values also fit into the directory entries, which keeps the offsets the same
    // in all cases.
    for (int pass = 0; pass < 2; pass++)
        for (uint32_t i = 0; i < spp; i++)
            putLe(out, pass == 0 ? static_cast<uint32_t>(bits) : static_cast<uint32_t>(sampleFormat), 2);
    // Adds the padding byte, if there is one, so that the directory lands at the offset already
    // stored in the header.
    out.resize(directory, 0);
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // A SHORT array of one or two values fits in the entry itself.
    auto shorts = [&](uint16_t tag, uint32_t each, uint32_t at) {
        // Two values share the four-byte field with the first in the low half: 8 and 8 become
        // 0x00080008. From three values on, the field holds the offset of the array.
        return spp == 1 ? Entry{tag, 3, 1, each} : spp == 2 ? Entry{tag, 3, 2, each | (each << 16)} : Entry{tag, 3, spp, at};
    };
    // Entries must be in ascending tag order, which is why tags 338 and 339 are appended
    // afterwards in that sequence. Type 3 is a 16-bit value and type 4 a 32-bit one.
    std::vector<Entry> entries = {
        {256, 4, 1, width},
        {257, 4, 1, height},
        shorts(258, static_cast<uint32_t>(bits), arrays),
        {259, 3, 1, 1},
        {262, 3, 1, static_cast<uint32_t>(photometric)},
        {273, 4, 1, 8},
        {277, 3, 1, spp},
        {278, 4, 1, height},
        {279, 4, 1, static_cast<uint32_t>(data.size())},
        {284, 3, 1, 1},
    };
    // A fourth sample in an RGB image has to be declared; value 2 marks it as alpha that isn't
    // multiplied into the colours.
    if (photometric == 2 && spp == 4)
        entries.push_back({338, 3, 1, 2});
    entries.push_back(shorts(339, static_cast<uint32_t>(sampleFormat), arrays + 2 * spp));
    putLe(out, static_cast<uint32_t>(entries.size()), 2);
    for (const Entry& e : entries) {
        putLe(out, e.tag, 2);
        putLe(out, e.type, 2);
        putLe(out, e.count, 4);
        putLe(out, e.value, 4);
    }
    // A next-directory offset of zero ends the chain, so the file holds one image.
    putLe(out, 0, 4);
    return writeFile(path, out);
}

// Reads the size and the raw bytes of all strips from a little-endian TIFF, joined in strip order.
// Compression and sample layout aren't looked at, so the data come back exactly as stored. width
// and height keep their old values if the file has no such tags.
bool readTiff(const std::string& path, uint32_t& width, uint32_t& height, std::vector<uint8_t>& data)
{
    std::vector<uint8_t> in = readFile(path);
    // Positions past the end of the file contribute zero, so a bad directory offset leads to empty
    // results and not to a read outside the buffer.
    auto le = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes && at + i < in.size(); i++)
            v |= static_cast<uint32_t>(in[at + i]) << (8 * i);
        return v;
    };
    if (in.size() < 8 || in[0] != 'I' || in[1] != 'I')
        return false;
    uint32_t directory = le(4, 4);
    uint32_t count = le(directory, 2);
    uint32_t offsets = 0, counts = 0, strips = 0;
    bool offsetsInline = false;
    for (uint32_t i = 0; i < count; i++) {
        size_t e = directory + 2 + 12 * i;
        // A single 16-bit value fills only the first two bytes of its field, so just those are
        // read. Longer arrays keep an offset there, which needs all four.
        uint32_t tag = le(e, 2), type = le(e + 2, 2), n = le(e + 4, 4), value = le(e + 8, type == 3 && n == 1 ? 2 : 4);
        if (tag == 256)
            width = value;
        else if (tag == 257)
            height = value;
        else if (tag == 273)
            offsets = value, strips = n, offsetsInline = n == 1;
        else if (tag == 279)
            counts = value;
    }
    data.clear();
    for (uint32_t s = 0; s < strips; s++) {
        // With one strip the entry holds the offset itself; with several it points to an array,
        // read here as four-byte elements. The byte counts in the next line follow the same
        // scheme.
        uint32_t at = offsetsInline ? offsets : le(offsets + 4 * s, 4);
        uint32_t n = strips == 1 ? counts : le(counts + 4 * s, 4);
        // Comparing n with the bytes left avoids the sum at + n, which could wrap in 32 bits.
        if (at > in.size() || n > in.size() - at)
            return false;
        data.insert(data.end(), in.begin() + at, in.begin() + at + n);
    }
    return !data.empty();
}

// Writes a Radiance file with flat pixels. rgbe must hold four bytes per pixel, top row first; its
// length isn't checked.
bool writeHdr(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgbe)
{
    std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                         std::to_string(width) + "\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    out.insert(out.end(), rgbe.begin(), rgbe.end());
    return writeFile(path, out);
}

bool readHdr(const std::string& path, uint32_t& width, uint32_t& height, std::vector<uint8_t>& rgbe)
{
    std::vector<uint8_t> in = readFile(path);
    // The copy as a string offers find and ends in a null character, which sscanf relies on.
    std::string text(in.begin(), in.end());
    size_t size = text.find("-Y ");
    // The resolution line gives the height before the width. Both outputs may already be changed
    // when a later check returns false.
    if (size == std::string::npos || std::sscanf(text.c_str() + size, "-Y %u +X %u", &height, &width) != 2)
        return false;
    size_t start = text.find('\n', size);
    // Requires four stored bytes per pixel after the line break. The pixels are then copied as
    // they are, so run-length coded rows aren't expanded.
    if (start == std::string::npos || in.size() - start - 1 < static_cast<size_t>(width) * height * 4)
        return false;
    rgbe.assign(in.begin() + static_cast<long>(start) + 1, in.begin() + static_cast<long>(start) + 1 + static_cast<long>(width) * height * 4);
    return true;
}

// Reads a 16-bit BMP into packed words, top row first. The words aren't split into colour
// channels; the caller has to know their layout.
bool readBmp16(const std::string& path, uint32_t& width, uint32_t& height, std::vector<uint16_t>& words)
{
    std::vector<uint8_t> in = readFile(path);
    if (in.size() < 54 || in[0] != 'B' || in[1] != 'M' || (in[28] | (in[29] << 8)) != 16)
        return false;
    auto le = [&](size_t at) { return in[at] | (in[at + 1] << 8) | (in[at + 2] << 16) | (uint32_t(in[at + 3]) << 24); };
    uint32_t offset = le(10);
    width = le(18);
    auto h = static_cast<int32_t>(le(22));
    height = static_cast<uint32_t>(h < 0 ? -h : h);
    // Rows are padded to a multiple of four bytes: a width of 5 needs 10 bytes and takes 12. The
    // padding is left out of words.
    size_t stride = (static_cast<size_t>(width) * 2 + 3) & ~size_t(3);
    if (in.size() < offset + stride * height)
        return false;
    words.assign(static_cast<size_t>(width) * height, 0);
    for (uint32_t r = 0; r < height; r++) {
        uint32_t y = h > 0 ? height - 1 - r : r;
        for (uint32_t x = 0; x < width; x++) {
            size_t at = offset + r * stride + 2 * x;
            words[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
        }
    }
    return true;
}

// Returns an empty vector when the file can't be opened. The readers above turn that into false
// through their size checks.
std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Runs a shell command and reports whether its exit status was zero. The added redirection covers
// only the last command of an && chain. Nothing is quoted here, so paths and options must be fit
// for the shell.
bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Both tools are needed, and they are looked up on the shell's PATH, the same way the tests later
// start them.
bool haveOracle()
{
    return run("command -v JxrEncApp") && run("command -v JxrDecApp");
}

// Gives each 16 x 16 macroblock one random level plus a fixed offset per channel, so a block has
// no detail inside.
Image flatMacroblockImage(uint32_t width, uint32_t height, int channels, int maxValue, uint32_t seed)
{
    Image image = blankImage(width, height, channels, maxValue);
    std::mt19937 random(seed);
    // Rounds up so that partial macroblocks at the right and bottom edges get a level too: a width
    // of 50 gives (50 + 15) / 16 = 4.
    uint32_t mbw = (width + 15) / 16, mbh = (height + 15) / 16;
    std::vector<uint32_t> levels(mbw * mbh);
    // The reduced range leaves room for the channel offset. For maxValue 255 the levels end at
    // 223, and the largest offset of 15 brings them to 238.
    for (uint32_t& level : levels)
        level = random() % static_cast<uint32_t>(maxValue - maxValue / 8);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++)
            for (int c = 0; c < channels; c++)
                image.at(x, y, c) = levels[(y / 16) * mbw + x / 16] + (c == 0 ? maxValue / 16 : c == 2 ? maxValue / 32 : 0);
    return image;
}

// The random numbers are drawn in row, column, channel order, one per sample. Changing the loop
// order would change the image for a given seed.
Image noiseImage(uint32_t width, uint32_t height, int channels, int maxValue, uint32_t seed)
{
    Image image = blankImage(width, height, channels, maxValue);
    std::mt19937 random(seed);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++)
            for (int c = 0; c < channels; c++) {
                // A gradient with noise: nonzero coefficients in every band.
                uint32_t base = (x * 3 + y * 2 + static_cast<uint32_t>(c) * 40) % static_cast<uint32_t>(maxValue);
                // For maxValue 255 the noise adds 0 to 15; the clamp is needed where the gradient
                // is already close to the maximum.
                image.at(x, y, c) = std::min<uint32_t>(maxValue, base + random() % (maxValue / 16 + 1));
            }
    return image;
}

Image gradientImage(uint32_t width, uint32_t height, int channels, int maxValue)
{
    Image image = blankImage(width, height, channels, maxValue);
    uint64_t span = static_cast<uint64_t>(width) + height + 2;
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++)
            for (int c = 0; c < channels; c++) {
                // Odd channels fall from left to right and even ones rise, so the channels aren't
                // copies of each other. At the top left of a 16 x 16 image with maxValue 255,
                // channel 0 has t = 8 and gives 8 * 255 / 68 = 30, while channel 1 has t = 16 and
                // gives 60 + 31 = 91. Up to four channels stay within maxValue.
                uint64_t t = c % 2 ? (width - x) + y : x + (height - y) * (c + 1) / 2;
                image.at(x, y, c) = static_cast<uint32_t>(t * static_cast<uint64_t>(maxValue) / (span * 2) +
                                                          static_cast<uint64_t>(maxValue) * c / 8);
            }
    return image;
}

// Combines a smooth ramp, a soft bright disc, a fine wave, a hard-edged dark area and slight
// grain, working in the range 0 to 1 so that the same picture serves 8 and 16 bits.
Image photoImage(uint32_t width, uint32_t height, int channels, int maxValue, uint32_t seed)
{
    Image image = blankImage(width, height, channels, maxValue);
    std::mt19937 random(seed);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++)
            for (int c = 0; c < channels; c++) {
                double fx = x / static_cast<double>(width), fy = y / static_cast<double>(height);
                double v = 0.3 + 0.25 * fx + 0.1 * fy * (c + 1);
                double dx = fx - 0.35 - 0.1 * c, dy = fy - 0.5;
                // The added brightness falls to zero at the rim, so the disc has no step there.
                // Its centre shifts with the channel, which produces colour differences.
                if (dx * dx + dy * dy < 0.06)
                    v += 0.25 * (1 - (dx * dx + dy * dy) / 0.06);
                v += 0.08 * std::sin(x * 0.7 + c) * std::cos(y * 0.45);
                // This area at the lower right starts abruptly and gives the sharp edges that the
                // other terms lack.
                if (x > width * 2 / 3 && y > height / 3)
                    v -= 0.2;
                // The remainder runs from 0 to 8, so the grain stays within 0.01 either way.
                v += (static_cast<int>(random() % 9) - 4) / 400.0;
                v = std::clamp(v, 0.0, 1.0);
                // Adding 0.5 rounds to the nearest level: 0.5 at maxValue 255 becomes 128. The
                // clamp before it keeps the conversion to unsigned in range.
                image.at(x, y, c) = static_cast<uint32_t>(v * maxValue + 0.5);
            }
    return image;
}

// Sets the geometry and allocates zeroed samples to match. The generators start from this, so they
// can write each sample by index.
Image blankImage(uint32_t width, uint32_t height, int channels, int maxValue)
{
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.maxValue = maxValue;
    image.samples.assign(static_cast<size_t>(width) * height * channels, 0);
    return image;
}

namespace {

// Wraps the target image for the host data pointer. It lives on the stack of decodeCodestream and
// is used only during that call.
struct Collector {
    Image* image;
};

// Copies a block into the image; the image takes as many samples per pixel
// as the codec says its blocks hold (sized at the first block).
void collect(JxrCodec* codec, int32_t column, int32_t row, int32_t* block)
{
    Image& image = *static_cast<Collector*>(codec->hostData())->image;
    int samples = codec->samplesPerPixel();
    // decodeCodestream clears the samples, so the first block allocates them. A later change in
    // the sample count would start over and drop the blocks already copied.
    if (image.samples.empty() || image.channels != samples) {
        image.channels = samples;
        image.samples.assign(static_cast<size_t>(image.width) * image.height * samples, 0);
    }
    for (int j = 0; j < 256; j++) {
        // Block positions count macroblocks, and j runs row by row through 256 pixels. In column
        // 3, j = 37 is x 48 + 5 = 53 and y offset 2; in an image 50 pixels wide it is skipped as
        // padding.
        uint32_t x = static_cast<uint32_t>(column) * 16 + j % 16, y = static_cast<uint32_t>(row) * 16 + j / 16;
        if (x >= image.width || y >= image.height)
            continue;
        for (int k = 0; k < samples; k++)
            image.at(x, y, k) = static_cast<uint32_t>(block[j * samples + k]);
    }
}

// Decodes one codestream into `out` (width and height set, samples sized by
// the codec's blocks).
int32_t decodeCodestream(const uint8_t* data, uint32_t size, int format, bool separateAlpha, int32_t tileRow,
                         Image& out)
{
    out.samples.clear();
    Collector collector{&out};
    JxrCodec* codec = JxrCodec::create();
    codec->setHostData(&collector);
    codec->setOutputCallback(collect);
    // Without a known pixel format the codec keeps its own output settings. decodeWithCodec uses
    // this for separate alpha codestreams.
    if (format != JxrPixelFormatTable::kNoMatch)
        codec->setup(format, out.width, out.height, separateAlpha, 255, 255, false);
    codec->selectTile(tileRow);
    int32_t result = codec->decode(data, static_cast<int32_t>(size), 0);
    // An error can be recorded in the codec although decode returned 0, so both are consulted, and
    // this has to happen before the codec is destroyed.
    if (result == 0)
        result = codec->errorCode();
    JxrCodec::destroy(codec);
    return result;
}

} // namespace

// Returns the samples as the codec delivers them, with its channel count and no fitting to the
// pixel format. The maxValue of 255 is only a placeholder, whatever the real depth.
int32_t decodeSamples(const std::vector<uint8_t>& file, Image& out, int32_t tileRow)
{
    JxrContainer* container = JxrContainer::create();
    container->readFromMemory(file.data(), static_cast<int32_t>(file.size()));
    int32_t result = container->errorCode();
    int format = result ? JxrPixelFormatTable::kNoMatch : container->pixelFormat(0);
    uint32_t offset = container->imageOffset(0), size = container->imageByteCount(0);
    out = blankImage(container->width(0), container->height(0), 1, 255);
    bool separateAlpha = container->alphaOffset(0) != 0;
    JxrContainer::destroy(container);
    if (result)
        return result;
    // Unlike decodeWithCodec, this reports a codestream that reaches past the end of the file as
    // truncated and doesn't start the codec.
    if (offset > file.size() || size > file.size() - offset)
        return kJxrTruncated;
    return decodeCodestream(file.data() + offset, size, format, separateAlpha, tileRow, out);
}

// Decodes a file to the channels its pixel format declares, with alpha last. Colour and alpha are
// decoded into images of their own and merged at the end. containerError, if given, receives the
// container's error code even when the function returns early.
int32_t decodeWithCodec(const std::vector<uint8_t>& file, Image& out, int32_t* containerError)
{
    JxrContainer* container = JxrContainer::create();
    int32_t r = container->readFromMemory(file.data(), static_cast<int32_t>(file.size()));
    int format = r ? JxrPixelFormatTable::kNoMatch : container->pixelFormat(0);
    uint32_t width = container->width(0), height = container->height(0);
    uint32_t offset = container->imageOffset(0), size = container->imageByteCount(0);
    uint32_t alphaOffset = container->alphaOffset(0), alphaSize = container->alphaByteCount(0);
    if (containerError)
        *containerError = container->errorCode();
    int32_t containerResult = container->errorCode();
    JxrContainer::destroy(container);
    if (containerResult)
        return containerResult;
    // A size that reaches past the end is cut to the bytes that exist, so the codec itself has to
    // deal with shortened data and its error code is what the caller sees.
    if (offset > file.size() || size > file.size() - offset)
        size = static_cast<uint32_t>(file.size() - std::min<size_t>(offset, file.size()));
    const JxrPixelFormatInfo& info = JxrPixelFormatTable::entry(format);
    out = blankImage(width, height, info.channels, info.bitDepth == 2 ? 65535 : 255);

    // The colour codestream, with the alpha samples last when it carries an
    // alpha image plane; a separate alpha codestream after it.
    Image colour = blankImage(width, height, 1, out.maxValue);
    int32_t result = decodeCodestream(file.data() + offset, size, format, alphaOffset != 0, -1, colour);
    Image alpha = blankImage(width, height, 1, out.maxValue);
    // Alpha is part of the colour codestream when the format has alpha but the container names no
    // separate offset; each pixel then carries one extra sample.
    bool alphaPlane = info.alpha && !alphaOffset;
    if (result == 0 && alphaOffset) {
        uint32_t available = static_cast<uint32_t>(file.size() - std::min<size_t>(alphaOffset, file.size()));
        result = decodeCodestream(file.data() + alphaOffset, std::min(alphaSize, available),
                                  JxrPixelFormatTable::kNoMatch, false, -1, alpha);
        if (result == 0 && alpha.channels != 1)
            return kJxrUnsupported;
    }
    if (result)
        return result;
    // A codestream coded as luma only decodes to gray in any colour format
    // (the reference decoder writes it so): its one sample fills every
    // colour channel.
    int colourWanted = info.channels - (info.alpha ? 1 : 0);
    // A pixel with colour and an alpha plane has 4 samples, leaving 3 for colour. A luma-only one
    // has 2, leaving 1, which is then spread over all colour channels.
    int colourGot = colour.channels - (alphaPlane ? 1 : 0);
    if (colourGot != colourWanted && colourGot != 1)
        return kJxrUnsupported;
    for (size_t i = 0; i < static_cast<size_t>(width) * height; i++) {
        const uint32_t* pixel = &colour.samples[i * colour.channels];
        for (int k = 0; k < colourWanted; k++)
            out.samples[i * out.channels + k] = pixel[colourGot == 1 ? 0 : k];
        // With an alpha plane the alpha sample follows the colour samples actually received, so
        // the index is colourGot and not colourWanted.
        if (info.alpha)
            out.samples[i * out.channels + colourWanted] = alphaOffset ? alpha.samples[i] : pixel[colourGot];
    }
    return 0;
}

namespace {

// The counterpart of collect: fills a macroblock from the image in the host data. Positions beyond
// the right and bottom edges are skipped and keep whatever the block held.
void supply(JxrCodec* codec, int32_t column, int32_t row, int32_t* block)
{
    const auto* image = static_cast<const Image*>(codec->hostData());
    for (int j = 0; j < 256; j++) {
        uint32_t x = static_cast<uint32_t>(column) * 16 + j % 16, y = static_cast<uint32_t>(row) * 16 + j / 16;
        if (x >= image->width || y >= image->height)
            continue;
        for (int k = 0; k < image->channels; k++)
            block[j * image->channels + k] = static_cast<int32_t>(image->samples[(static_cast<size_t>(y) * image->width + x) * image->channels + k]);
    }
}

} // namespace

// Fills in the format settings that follow from the image and encodes it through the supply
// callback. The caller's options stay as they are, since the changes go into a copy.
int32_t encodeWithCodec(const Image& image, const EncodeOptions& options, std::vector<uint8_t>& file)
{
    bool gray = image.channels == 1, alpha = image.channels == 4, wide = image.maxValue > 255;
    // 8-bit RGBA as 32bppBGRA (11): the reference decoder converts that one to BGRA.
    EncodeOptions chosen = options;
    // Only a negative pixel format is replaced, so a test can still force a particular one. The
    // choice depends on the channel count and on whether samples exceed 8 bits.
    if (chosen.pixelFormat < 0)
        chosen.pixelFormat = gray ? (wide ? 49 : 48) : alpha ? (wide ? 12 : 11) : (wide ? 3 : 1);
    // One channel has no chroma, so gray overrides whatever internal colour format was asked for.
    if (gray)
        chosen.internalFormat = 0;
    return encodeWithSupply(image.width, image.height, chosen, supply, &image, file);
}

// Runs a complete encode with any macroblock source. data reaches the callback through the host
// data pointer and must stay valid until the function returns. file is replaced only if the encode
// call succeeds.
int32_t encodeWithSupply(uint32_t width, uint32_t height, const EncodeOptions& options, MacroblockSupply supply,
                         const void* data, std::vector<uint8_t>& file)
{
    int format = options.pixelFormat;
    const JxrPixelFormatInfo& info = JxrPixelFormatTable::entry(format);
    JxrContainer* container = JxrContainer::create();
    container->beginWrite();
    container->addImage();
    container->setPixelFormat(format);
    container->setImageSize(width, height);
    JxrMargins margins = {};
    JxrCodec* codec = JxrCodec::createForEncoding(width, height, &margins);
    codec->setInternalColorFormat(options.internalFormat, 0);
    codec->setExternalColorFormat(info.colorFormat);
    codec->setOutputBitDepth(info.bitDepth);
    codec->setBandsPresent(options.bands);
    codec->setTrimFlexBits(options.trim);
    codec->setOverlapMode(options.overlap);
    codec->setHardTiling(options.hardTiling ? 1 : 0);
    codec->setFrequencyMode(options.frequency ? 1 : 0);
    codec->setProfile(111);
    codec->setLevel(255);
    codec->setLongWordFlag(1);
    codec->setAlphaPlane(info.alpha ? 1 : 0);
    codec->setTileColumnCount(options.tileColumns);
    codec->setTileRowCount(options.tileRows);
    // Two zeroed entries per tile. The codec receives raw pointers to these vectors, so they are
    // declared at function level and outlive it.
    std::vector<uint32_t> columns(2 * options.tileColumns, 0), rows(2 * options.tileRows, 0);
    codec->setTileColumnWidths(columns.data());
    codec->setTileRowHeights(rows.data());
    codec->setPixelFormatIndex(container->pixelFormatIndex());
    // The quantizer value 0 isn't passed on; it stands for lossless coding, which has its own
    // call.
    if (options.quantizer)
        codec->setUniformQuantizer(options.quantizer);
    else
        codec->setLossless();
    // The directory is written after the format and size have been set and before encode adds the
    // codestream to the same container.
    container->writeDirectory();
    codec->setInputCallback(supply);
    // The setter takes a non-const pointer; supply casts it back to const and only reads.
    codec->setHostData(const_cast<void*>(data));
    int32_t result = codec->encode(container);
    JxrCodec::destroy(codec);
    if (result == 0) {
        container->finishImage();
        // finishImage can fail as well, so the container's code becomes the result. The bytes are
        // copied out before the container that holds them is destroyed.
        result = container->errorCode();
        file.assign(container->fileData(), container->fileData() + container->fileLength());
    }
    JxrContainer::destroy(container);
    return result;
}

// Patches a coded file in place so that it declares another pixel format and output colour format
// while the coded data stay the same. A pattern that isn't found leaves its part of the file
// unchanged, without any report.
void redeclareFormat(std::vector<uint8_t>& file, uint8_t pixelFormatLastByte, int outputColorFormat)
{
    static const uint8_t guid[] = {0x24, 0xC3, 0xDD, 0x6F, 0x03, 0x4E, 0xFE, 0x4B};
    static const uint8_t signature[] = {'W', 'M', 'P', 'H', 'O', 'T', 'O', 0};
    auto at = std::search(file.begin(), file.end(), std::begin(guid), std::end(guid));
    // The search matches only the first 8 bytes, and the byte to replace is 15 past the match, so
    // at least 16 bytes must remain.
    if (at != file.end() && file.end() - at > 15)
        at[15] = pixelFormatLastByte;
    auto codestream = std::search(file.begin(), file.end(), std::begin(signature), std::end(signature));
    // Only the upper four bits change: 0x31 with output format 2 becomes 0x21. The format must fit
    // in four bits, as the cast drops anything higher.
    if (codestream != file.end() && file.end() - codestream > 11)
        codestream[11] = static_cast<uint8_t>((codestream[11] & 0x0f) | outputColorFormat << 4);
}

} // namespace tuvo::jxrtest
