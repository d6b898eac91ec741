// ByteArray's compressed forms and Base64 text against python3's zlib, lzma
// and base64 modules: bytes the VM writes are read back by python, bytes
// python writes are read by the VM. (One python run makes every fixture of
// a test and one checks every output: the interpreter starts slowly.)
#include <sstream>
#include <string>
#include <vector>

#include "vm/builtins/ByteArrayCompression.h"
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

namespace tuvo::test {
namespace {

std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Long texts: the lengths and the first difference, not the texts.
::testing::AssertionResult same(const std::string& a, const std::string& b) {
    if (a == b)
        return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return ::testing::AssertionFailure() << "lengths " << a.size() << " and " << b.size() << ", first difference at "
                                         << i << ": \"" << a.substr(i, 40) << "\" vs \"" << b.substr(i, 40) << "\"";
}

// The python program's prefix: sample(n) is n bytes of text, zeros and
// pseudo-random bytes (a fixed seed).
const char kSample[] =
    "import random, zlib, lzma, struct, base64\n"
    "def sample(n):\n"
    "    random.seed(7)\n"
    "    return (b\"The pool pump runs at night. \" * 200 + bytes(3000) +"
    " bytes(random.getrandbits(8) for _ in range(n)))[:n]\n"
    "def z(d, level, wbits):\n"
    "    c = zlib.compressobj(level, zlib.DEFLATED, wbits, 8)\n"
    "    return c.compress(d) + c.flush()\n";

const int kSizes[] = {1, 100, 7000, 40000};

class ByteArrayOracleTest : public BuiltinScriptTest {
protected:
    void TearDown() override {
        setDecompressionLimits(DecompressionLimits());
        BuiltinScriptTest::TearDown();
    }
    static std::string sizeList() {
        std::string s = "[";
        for (int n : kSizes)
            s += std::to_string(n) + ",";
        return s + "]";
    }
};

TEST_F(ByteArrayOracleTest, CompressedFormsMatchPythonBothWays) {
    // Per size: the data; python's zlib and raw deflate at level 9 (the
    // VM's settings: the same bytes) and at level 1; raw LZMA1 data (with an
    // end marker) behind the VM's header; python's own .lzma file.
    std::vector<std::string> fixtures = textLines(python(
        std::string(kSample) +
        "for n in " + sizeList() + ":\n"
        "    d = sample(n)\n"
        "    f = [{\"id\": lzma.FILTER_LZMA1, \"preset\": 6, \"dict_size\": 1 << 16}]\n"
        "    h = bytes([0x5d]) + struct.pack(\"<II\", 1 << 16, len(d)) + bytes(4)\n"
        "    for x in [d, z(d, 9, 15), z(d, 9, -15), z(d, 1, 15), z(d, 1, -15),"
        " h + lzma.compress(d, lzma.FORMAT_RAW, filters=f), lzma.compress(d, lzma.FORMAT_ALONE)]:\n"
        "        print(x.hex())\n"));
    ASSERT_EQ(fixtures.size(), std::size(kSizes) * 7);
    std::string program = "import zarvel.utils.ByteArray;\n"
                          "function packed(hex:String, algorithm:String):String {\n"
                          "    var b:ByteArray = ByteArray.createFromHexString(hex);\n"
                          "    b.compress(algorithm);\n"
                          "    return b.position + \" \" + b.toHexString();\n"
                          "}\n"
                          "function unpacked(hex:String, algorithm:String):String {\n"
                          "    var b:ByteArray = ByteArray.createFromHexString(hex);\n"
                          "    try { b.uncompress(algorithm); } catch (e:Error) { return \"error \" + e.errorID + \" \" + b.length; }\n"
                          "    return b.position + \" \" + b.toHexString();\n"
                          "}\n";
    std::string expected;
    for (size_t i = 0; i < std::size(kSizes); ++i) {
        const std::string* f = &fixtures[i * 7];
        std::string data = "\"" + f[0] + "\"";
        program += "p(packed(" + data + ", \"zlib\")); p(packed(" + data + ", \"deflate\")); p(packed(" + data +
                   ", \"lzma\"));\n";
        program += "p(unpacked(\"" + f[3] + "\", \"zlib\")); p(unpacked(\"" + f[4] + "\", \"deflate\"));\n";
        program += "p(unpacked(\"" + f[5] + "\", \"lzma\")); p(unpacked(\"" + f[6] + "\", \"lzma\"));\n";
    }
    std::vector<std::string> outputs = textLines(lower(run(program)));
    ASSERT_EQ(outputs.size(), std::size(kSizes) * 7);
    std::string check = kSample;
    for (size_t i = 0; i < std::size(kSizes); ++i) {
        SCOPED_TRACE(kSizes[i]);
        const std::string* f = &fixtures[i * 7];
        const std::string* o = &outputs[i * 7];
        // Compress: the position at the end, python's bytes for zlib and
        // deflate; python reads all three back (the LZMA form as a classic
        // .lzma file with its size known).
        EXPECT_TRUE(same(o[0], std::to_string(f[1].size() / 2) + " " + f[1]));
        EXPECT_TRUE(same(o[1], std::to_string(f[2].size() / 2) + " " + f[2]));
        std::string lzmaPacked = o[2].substr(o[2].find(' ') + 1);
        EXPECT_EQ(o[2].substr(0, o[2].find(' ')), std::to_string(lzmaPacked.size() / 2));
        EXPECT_EQ(lzmaPacked.substr(0, 10), "5d00001000");
        check += "print(lzma.decompress(bytes.fromhex(\"" + lzmaPacked + "\"), lzma.FORMAT_ALONE) == sample(" +
                 std::to_string(kSizes[i]) + "))\n";
        // Uncompress: position 0 and the data, from python's other levels
        // and from LZMA data with an end marker.
        for (int k = 3; k <= 5; ++k)
            EXPECT_TRUE(same(o[k], "0 " + f[0])) << k;
        // Python's .lzma files say "size unknown": refused, unchanged.
        EXPECT_EQ(o[6], "error 2058 " + std::to_string(f[6].size() / 2));
    }
    EXPECT_EQ(python(check), "True\nTrue\nTrue\nTrue\n");
}

TEST_F(ByteArrayOracleTest, TruncatedAndCorruptStreamsRestoreTheContent) {
    std::vector<std::string> fixtures = textLines(python(std::string(kSample) +
                                                     "d = sample(5000)\n"
                                                     "print(z(d, 9, 15).hex())\n"
                                                     "print(z(d, 9, -15).hex())\n"));
    ASSERT_EQ(fixtures.size(), 2u);
    std::string lzmaPacked = lower(run("import zarvel.utils.ByteArray;\n"
                                       "var b:ByteArray = new ByteArray();\n"
                                       "b.length = 5000; b[10] = 7; b[4000] = 9;\n"
                                       "b.compress(\"lzma\"); p(b.toHexString());\n"));
    lzmaPacked.pop_back();
    struct Case {
        const char* algorithm;
        std::string packed;
    } cases[] = {{"zlib", fixtures[0]}, {"deflate", fixtures[1]}, {"lzma", lzmaPacked}};
    std::string program = "import zarvel.utils.ByteArray;\n"
                          "function attempt(hex:String, algorithm:String):void {\n"
                          "    var b:ByteArray = ByteArray.createFromHexString(hex);\n"
                          "    b.position = 3;\n"
                          "    try { b.uncompress(algorithm); } catch (e:Error) { p(e.errorID); }\n"
                          "    p(b.position + \" \" + b.toHexString());\n"
                          "}\n";
    std::string expected;
    for (const Case& c : cases) {
        std::vector<std::string> bad = {c.packed.substr(0, c.packed.size() / 4 * 2)};
        // Only the zlib format carries a checksum: a changed byte inside raw
        // deflate or LZMA data may still decode (to other bytes).
        if (std::string(c.algorithm) == "zlib") {
            std::string flipped = c.packed;
            size_t at = flipped.size() / 4 * 2;
            flipped[at] = flipped[at] == '0' ? '1' : '0';
            bad.push_back(flipped);
        }
        for (const std::string& input : bad) {
            program += "attempt(\"" + input + "\", \"" + c.algorithm + "\");\n";
            expected += "2058\n3 " + input + "\n";
        }
    }
    EXPECT_TRUE(same(lower(run(program)), expected));
}

TEST_F(ByteArrayOracleTest, DecompressionBoundsRefuseAndRestore) {
    // 4 MiB of zeros packs into a few KiB with either coder.
    std::vector<std::string> packed =
        textLines(lower(run("import zarvel.utils.ByteArray;\n"
                        "var z:ByteArray = new ByteArray(); z.length = 4 << 20; z.compress(); p(z.toHexString());\n"
                        "var l:ByteArray = new ByteArray(); l.length = 4 << 20; l.compress(\"lzma\"); p(l.toHexString());\n")));
    ASSERT_EQ(packed.size(), 2u);
    const std::string& zlib = packed[0];
    const std::string& lzma = packed[1];
    auto attempt = [&](const std::string& hex, const char* algorithm) {
        return run("import zarvel.utils.ByteArray;\n"
                   "var b:ByteArray = ByteArray.createFromHexString(\"" + hex + "\");\n"
                   "b.position = 1;\n"
                   "try { b.uncompress(\"" + algorithm + "\"); } catch (e:Error) { p(e.errorID); }\n"
                   "p(b.length); p(b.position);\n");
    };
    std::string zlibLength = std::to_string(zlib.size() / 2), lzmaLength = std::to_string(lzma.size() / 2);
    EXPECT_EQ(attempt(zlib, "zlib"), std::to_string(4 << 20) + "\n0\n");
    EXPECT_EQ(attempt(lzma, "lzma"), std::to_string(4 << 20) + "\n0\n");
    // A size bound: MemoryError 1000, the packed bytes and position stay.
    DecompressionLimits limits;
    limits.maxOutputBytes = 1 << 20;
    setDecompressionLimits(limits);
    EXPECT_EQ(attempt(zlib, "zlib"), "1000\n" + zlibLength + "\n1\n");
    EXPECT_EQ(attempt(lzma, "lzma"), "1000\n" + lzmaLength + "\n1\n");
    // A ratio bound past a floor: IOError 2058.
    limits = DecompressionLimits();
    limits.maxRatio = 100;
    limits.ratioFloorBytes = 1 << 20;
    setDecompressionLimits(limits);
    EXPECT_EQ(attempt(zlib, "zlib"), "2058\n" + zlibLength + "\n1\n");
    EXPECT_EQ(attempt(lzma, "lzma"), "2058\n" + lzmaLength + "\n1\n");
    // The LZMA decoder's memory limit: a 64 MiB dictionary is refused.
    limits = DecompressionLimits();
    limits.lzmaMemoryLimit = 16 << 20;
    setDecompressionLimits(limits);
    EXPECT_EQ(attempt("5d00000004" + lzma.substr(10), "lzma"), "1000\n" + lzmaLength + "\n1\n");
}

// Only the maker's compression tool, known by its application id, ends its
// LZMA data with the end marker. Python reads every form as a .lzma file of
// known size; with the size made unknown only a marked stream decodes (the
// marker is then the only end). The VM reads both back.
TEST_F(ByteArrayOracleTest, LzmaEndMarkerOnlyForTheCompressionTool) {
    const std::string program = "import zarvel.utils.ByteArray;\n"
                                "var b:ByteArray = new ByteArray();\n"
                                "for (var i:int = 0; i < 300; i++) b.writeUTFBytes(\"pump \" + i % 17 + \"; \");\n"
                                "var text:String = b.toString();\n"
                                "b.compress(\"lzma\"); p(b.toHexString());\n"
                                "b.uncompress(\"lzma\"); p(b.toString() == text);\n";
    const std::string tool = lzmaEndMarkerApplicationId();
    struct Case {
        std::string application;  // the core's application id
        std::string setting;      // the marker's application id
        bool marker;
    } cases[] = {
        {"", tool, false},
        {"com.example.tidewell.Guide", tool, false},
        {tool, tool, true},
        {tool + "2", tool, false},
        {lower(tool), tool, false},
        {"com.example.tidewell.Guide", "com.example.tidewell.Guide", true},
        {"", "", false},
    };
    std::string check = "import lzma\n"
                        "expected = b\"\".join(b\"pump %d; \" % (i % 17) for i in range(300))\n"
                        "def unknown(h):\n"
                        "    d = bytes.fromhex(h)\n"
                        "    try:\n"
                        "        return lzma.decompress(d[:5] + bytes([255] * 8) + d[13:], lzma.FORMAT_ALONE) == expected\n"
                        "    except lzma.LZMAError:\n"
                        "        return False\n";
    std::string expected;
    for (const Case& c : cases) {
        core->setApplicationId(c.application);
        setLzmaEndMarkerApplicationId(c.setting);
        std::vector<std::string> out = textLines(lower(run(program)));
        ASSERT_EQ(out.size(), 2u) << c.application;
        EXPECT_EQ(out[1], "true") << c.application;
        check += "h = \"" + out[0] + "\"\n"
                 "print(lzma.decompress(bytes.fromhex(h), lzma.FORMAT_ALONE) == expected, unknown(h))\n";
        expected += std::string("True ") + (c.marker ? "True" : "False") + "\n";
    }
    setLzmaEndMarkerApplicationId(tool);
    EXPECT_EQ(python(check), expected);
}

TEST_F(ByteArrayOracleTest, Base64MatchesPython) {
    std::vector<std::string> cases =
        textLines(python("import random, base64\n"
                     "random.seed(3)\n"
                     "for n in range(0, 40):\n"
                     "    d = bytes(random.getrandbits(8) for _ in range(n))\n"
                     "    print(d.hex(), base64.b64encode(d).decode(), base64.urlsafe_b64encode(d).decode().rstrip(\"=\"))"));
    ASSERT_EQ(cases.size(), 40u);
    std::string program = "import zarvel.utils.ByteArray;\n";
    std::string expected;
    for (const std::string& line : cases) {
        size_t a = line.find(' '), b = line.rfind(' ');
        std::string hex = line.substr(0, a), standard = line.substr(a + 1, b - a - 1), url = line.substr(b + 1);
        program += "p(ByteArray.createFromHexString(\"" + hex + "\").toBase64());\n"
                   "p(ByteArray.createFromBase64(\"" + standard + "\").toHexString());\n"
                   "p(ByteArray.createFromBase64(\"" + url + "\").toHexString());\n";
        std::string upper = hex;
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        expected += standard + "\n" + upper + "\n" + upper + "\n";
    }
    EXPECT_EQ(run(program), expected);
}

}  // namespace
}  // namespace tuvo::test
