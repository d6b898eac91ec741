// The generated movie around a loaded image, byte for byte, against the
// layout composed independently by a python program from the format's
// description: header, FileAttributes, DefineBitsJPEG4 (its alpha offset
// counting the image bytes only), the direct bitmap placement, ShowFrame
// and End.

#include <gtest/gtest.h>

#include "player/movie/swf/SwfWriter.h"
#include "player/movie/swf/tests/PythonOracle.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/ContentWrapper.h"

namespace tuvo {
namespace {

// Writes a PNG of 100 by 50 pixels, 8-bit RGBA in a single colour. Each row starts with a zero
// filter byte, and a chunk's checksum covers its kind and data but not its length.
const char kPngProgram[] = R"PY(
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
rows = b''.join(b'\x00' + b'\x80\x40\x20\xff' * 100 for _ in range(50))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 100, 50, 8, 6, 0, 0, 0)) \
      + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')
sys.stdout.buffer.write(png)
)PY";

// Width and height come from bytes 16 to 23 of the image, just after the IHDR kind. At 20 twips a
// pixel the frame is 2000 by 1000. short keeps the length in the low six bits of the tag word, so
// its body must stay under 63 bytes; long puts 63 there and a 32-bit length after it. The file
// length adds 8 for the signature, version and length field.
const char kWrapperProgram[] = R"PY(
import struct, sys
image = sys.stdin.buffer.read()
width, height = struct.unpack('>II', image[16:24])
def rect(xmin, xmax, ymin, ymax):
    values = [xmin, xmax, ymin, ymax]
    bits = max(15, 1 + max(abs(v) for v in values).bit_length())
    text = format(bits, '05b') + ''.join(format(v & ((1 << bits) - 1), '0%db' % bits) for v in values)
    text += '0' * (-len(text) % 8)
    return bytes(int(text[i:i + 8], 2) for i in range(0, len(text), 8))
def short(code, body):
    return struct.pack('<H', code << 6 | len(body)) + body
def long(code, body):
    return struct.pack('<HI', code << 6 | 63, len(body)) + body
frame = rect(0, width * 20, 0, height * 20)
body = frame + struct.pack('<HH', 0x0C00, 1)
body += long(69, struct.pack('<I', 8))
body += long(90, struct.pack('<HIH', 1, len(image), 0) + image)
body += short(85, struct.pack('<HH', 1, 1) + frame)
body += short(1, b'') + short(0, b'')
sys.stdout.buffer.write(b'FWS' + bytes([10]) + struct.pack('<I', 8 + len(body)) + body)
)PY";

TEST(ContentWrapper, APngForAScriptLoaderIsTheDescribedMovie) {
    bool ok = false;
    std::vector<uint8_t> png = test::runPython(kPngProgram, {}, &ok);
    ASSERT_TRUE(ok);
    std::vector<uint8_t> expected = test::runPython(kWrapperProgram, png, &ok);
    ASSERT_TRUE(ok);
    SwfWriter w;
    // The 10 has to match the version byte that kWrapperProgram writes.
    ASSERT_TRUE(writeWrappedContent(w, kWrapPng, png.data(), static_cast<int64_t>(png.size()), 10, true, 8191, 8191));
    EXPECT_EQ(std::vector<uint8_t>(w.buffer, w.buffer + w.length), expected);
}

TEST(ContentWrapper, AnUnknownDocumentOfTheRootMovieBecomesBinaryData) {
    test::MoviePlayer p;
    // Declared after the player and so destroyed before it, which is why the root movie's listener
    // is set back to null before the test ends.
    test::RecordingListener listener;
    const char kPage[] = "<html><body>Pool</body></html>";
    p.enter([&] {
        // Set before the load, because the wrapped movie takes its frame from it: 320 by 200
        // pixels become 6400 by 4000 twips.
        p.player->displayList()->viewWindowRect = {0, 320, 0, 200};
        p.root()->setListener(&listener);
    });
    // The - 1 leaves out the string's closing zero, so the stored data equals the page text.
    p.load(std::vector<uint8_t>(kPage, kPage + sizeof kPage - 1), [] { return size_t{5}; });
    p.enter([&] {
        SwfMovie* root = p.root();
        EXPECT_EQ(root->contentKind, static_cast<uint32_t>(kContentDocument));
        EXPECT_EQ(root->frameRect, (SRECT{0, 6400, 0, 4000}));
        EXPECT_EQ(root->frameRate, 24.0);
        CharacterDef* data = root->findCharacter(1);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->kind, static_cast<uint32_t>(kCharBinaryData));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->data), static_cast<size_t>(data->dataLength)), kPage);
        root->setListener(nullptr);
    });
    EXPECT_EQ(listener.events, (std::vector<std::string>{"complete"}));
}

}  // namespace
}  // namespace tuvo
