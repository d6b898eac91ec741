// The multi-byte string operations of byte streams convert through the top
// level: the VM's own knows no character set (empty string, nothing
// written); a host's top level (here one knowing a Latin-1 code page)
// converts both ways.
#include "vm/builtins/DataReader.h"
#include "vm/core/String.h"
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

namespace tuvo::test {
namespace {

// Scripts write and read text through a ByteArray under two charset names, and the printed
// lengths, positions and strings show which conversion ran. CodePageCore overrides createToplevel
// so that its VM gets a CodePageToplevel, which turns a charset name into a page number and then
// converts by that number. Page 0 stands for a name it does not know and goes on to the base
// Toplevel. The hostPages flag of the fixture decides which core a test runs on.
constexpr uint32_t kLatin1Page = 28591;

class CodePageToplevel : public Toplevel {
public:
    static Toplevel* make(ExecCore* core, AbcEnvironment* abcEnv) {
        auto* t = new (core->gc(), AllocZeroed | AllocWithPointers) CodePageToplevel();
        t->init(core, abcEnv);
        return t;
    }
    uint32_t codePageOfCharset(String* charSet) override {
        // A null or unknown name gives 0, which differs from kLatin1Page, so both converters below
        // hand it to the base class.
        return charSet && charSet->equalsLatin1("iso-8859-1") ? kLatin1Page : 0;
    }
    String* readMultiByte(uint32_t codePage, uint32_t length, DataReader* reader) override {
        if (codePage != kLatin1Page)
            return Toplevel::readMultiByte(codePage, length, reader);
        std::string bytes(length, '\0');
        reader->read(bytes.data(), length);
        // One byte becomes one character, so the string has exactly the requested length.
        return core()->newStringLatin1(bytes.data(), int32_t(length));
    }
    void writeMultiByte(uint32_t codePage, String* s, DataWriter* writer) override {
        if (codePage != kLatin1Page)
            return Toplevel::writeMultiByte(codePage, s, writer);
        for (int32_t i = 0; i < s->length(); ++i) {
            uint32_t c = s->charAt(i);
            // One byte goes out per character: U+00E9 fits and becomes 0xE9, U+4E2D does not and
            // becomes a question mark.
            writer->writeByte(int32_t(c < 0x100 ? c : '?'));
        }
    }

private:
    CodePageToplevel() = default;
};

class CodePageCore : public ExecCore {
public:
    using ExecCore::ExecCore;
    Toplevel* createToplevel(void* abcEnvironment) override {
        return CodePageToplevel::make(this, static_cast<AbcEnvironment*>(abcEnvironment));
    }
};

class MultiByteTest : public BuiltinScriptTest {
protected:
    ExecCore* newCore(GC* g) override { return hostPages ? new CodePageCore(g) : new ExecCore(g); }
    bool hostPages = true;
};

const char* kProgram =
    "import zarvel.utils.ByteArray;\n"
    "var b:ByteArray = new ByteArray();\n"
    "b.writeMultiByte('caf\\u00e9 \\u4e2d', 'iso-8859-1');\n"
    "b.writeMultiByte('lost', 'x-unknown');\n"
    "p(b.length);\n"
    "b.position = 0;\n"
    "p(b.readMultiByte(4, 'iso-8859-1') == 'caf\\u00e9');\n"
    "p(b.readMultiByte(2, 'x-unknown').length + ' ' + b.position);\n"
    "p(b.readMultiByte(2, 'iso-8859-1'));\n";

TEST_F(MultiByteTest, AHostTopLevelConvertsItsCodePages) {
    // The first write gives 6 bytes and the second none. Reading 4 returns the accented word, the
    // unknown charset leaves the position at 4, and the last 2 bytes are the space and the
    // replacement mark.
    EXPECT_EQ(run(kProgram), "6\ntrue\n0 4\n ?\n");
}

class VMOwnMultiByteTest : public MultiByteTest {
protected:
    void SetUp() override {
        // newCore reads the flag when it is called, so it must be cleared before the base SetUp
        // and not after it.
        hostPages = false;
        MultiByteTest::SetUp();
    }
};

TEST_F(VMOwnMultiByteTest, TheVMsOwnTopLevelKnowsNoCodePage) {
    // Nothing is written; reading past the end is EOFError 2030.
    EXPECT_EQ(run("import zarvel.utils.ByteArray;\n"
                  "var b:ByteArray = new ByteArray();\n"
                  "b.writeMultiByte('caf\\u00e9', 'iso-8859-1');\n"
                  "p(b.length);\n"
                  "b.writeUTFBytes('ab'); b.position = 0;\n"
                  "p(b.readMultiByte(2, 'iso-8859-1').length + ' ' + b.position);\n"
                  "try { b.readMultiByte(3, 'iso-8859-1'); } catch (e:Error) { p(e.errorID); }\n"),
              "0\n0 0\n2030\n");
}

}  // namespace
}  // namespace tuvo::test
