/*
 * Assembles blocks from text, reads them into an AbcFile and compares what the reader, writer,
 * disassembler and checker make of them. Good blocks have to come back byte for byte, through the
 * writer or through the disassembler and assembler. Bad ones are built with the same assembler,
 * which can also cut a block and append raw bytes, and have to be refused with an AbcError or
 * reported by checkAbc. The tests share no state, only the fixture loader and its hello.abcasm.
 */
#include "bytecode/OpcodeTable.h"
#include "tools/abc/AbcChecker.h"
#include "tools/abc/AbcText.h"
#include "tools/tests/TestData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace tuvo::abc {
namespace {

// A file that cannot be opened gives an empty string and no error here, so a wrong path shows up
// only in the test that uses the text.
std::string fixture(const char* name) {
    std::ifstream in(test::testDataPath("TUVO_ABC_FIXTURES") + "/" + name);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(AbcModel, FixtureAssemblesReadsAndWritesIdentical) {
    std::vector<uint8_t> bytes = assembleAbc(fixture("hello.abcasm"));
    AbcFile f = readAbc(bytes);
    EXPECT_EQ(writeAbc(f), bytes);
    // An ASSERT, because methods[3] is read below and a shorter list has to stop the test first.
    ASSERT_EQ(f.methods.size(), 4u);
    EXPECT_EQ(f.ints[1], -5);
    EXPECT_EQ(f.uints[1], 4000000000u);
    EXPECT_EQ(f.strings[1], "hello");
    EXPECT_EQ(f.methods[3].options.size(), 1u);
    EXPECT_EQ(f.instances[0].traits.size(), 2u);
    EXPECT_EQ(f.bodies[3].exceptions.size(), 1u);
    // Disassembling and assembling again gives the same bytes.
    std::string text = disassembleAbc(f);
    EXPECT_EQ(assembleAbc(text), bytes) << text;
    auto problems = checkAbc(f);
    // The message is evaluated only when the expectation fails, which means problems is not empty,
    // so problems[0] exists whenever it is read.
    EXPECT_TRUE(problems.empty()) << problems[0];
}

TEST(AbcModel, FloatPoolOnlyFrom4716) {
    for (int minor : {15, 16}) {
        std::string text = "version 47 " + std::to_string(minor) + "\n";
        if (minor == 16)
            text += "float 2.5\n";
        std::vector<uint8_t> bytes = assembleAbc(text);
        AbcFile f = readAbc(bytes);
        // One constant makes two entries because of the implied entry 0. Version 47.15 has no pool
        // at all, so its list stays empty and does not even hold that entry.
        EXPECT_EQ(f.floats.size(), minor == 16 ? 2u : 0u);
        EXPECT_EQ(writeAbc(f), bytes);
        if (minor == 16) {
            EXPECT_EQ(f.floats[1], 2.5f);
        }
    }
}

TEST(AbcModel, ExplicitPoolCountsRoundTrip) {
    // A count of 0 and a count of 1 both mean a pool without constants, but they are different
    // bytes. The model keeps them apart by the size of the list, 0 or 1, and the disassembly has
    // to carry the difference too.
    std::vector<uint8_t> bytes = assembleAbc("version 46 16\npool int count 1\npool string count 1\n");
    AbcFile f = readAbc(bytes);
    EXPECT_EQ(f.ints.size(), 1u);
    EXPECT_EQ(assembleAbc(disassembleAbc(f)), bytes);
}

TEST(AbcModel, ReaderRefusesDamagedBlocks) {
    std::string base = fixture("hello.abcasm");
    size_t full = assembleAbc(base).size();
    // After "truncate 4" only the two 16-bit version numbers are left, so appended bytes start at
    // the int count. "truncate 7" also keeps the int, uint and double counts, one byte each, since
    // 46.16 has no float pool. The bytes 2 3 0x61 are then a string count of 2 and a string of
    // length 3 with a single byte present.
    struct Case {
        std::string text;
        const char* expect;
    } cases[] = {
        {"version 46 16\ntruncate 3\n", "shorter than its header"},
        {"version 46 15\n", "major_version=46 minor_version=15"},
        {"version 46 16\ntruncate 4\n", "read past the end"},
        // int pool count 2, then a value that never ends.
        {"version 46 16\ntruncate 4\nappend 2 0x80 0x80\n", "read past the end"},
        // A u30 with bit 30 set (2^30) as the int count.
        {"version 46 16\ntruncate 4\nappend 0x80 0x80 0x80 0x80 0x04\n", "above 30 bits"},
        // A count above the bytes left.
        {"version 46 16\ntruncate 4\nappend 100 0 0\n", "count above"},
        // A string whose bytes end after the block.
        {"version 46 16\ntruncate 7\nappend 2 3 0x61\n", "string past the end"},
        {"version 46 16\nnamespace 3 0\n", "unknown namespace kind"},
        {base + "append 0\n", "bytes after"},
        {base + "truncate " + std::to_string(full - 1) + "\n", "read past the end"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = assembleAbc(c.text);
        try {
            readAbc(bytes);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const AbcError& e) {
            // The fragment shows that the intended check refused the block; an AbcError raised for
            // another reason fails the case.
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
        }
    }
}

TEST(AbcModel, OptionalParameterCounts) {
    // One parameter, flag 0x08 and an option count of 0: refused.
    std::vector<uint8_t> zero = assembleAbc("version 46 16\ntruncate 4\n"
                                            "append 0 0 0 0 0 0 0 1 1 0 0 0x08 0\n");
    EXPECT_THROW(readAbc(zero), AbcError);
    // An option count equal to the parameter count is fine, one above it is not.
    std::vector<uint8_t> equal = assembleAbc("version 46 16\nint 5\nmethod ret=0 name=0 flags=8 params=[0] options=[1:3]\n");
    EXPECT_EQ(readAbc(equal).methods[0].options.size(), 1u);
    // Assembled outside the EXPECT_THROW, so the assembler has to accept the surplus option and
    // the refusal has to come from readAbc.
    std::vector<uint8_t> above = assembleAbc("version 46 16\nint 5\nmethod ret=0 name=0 flags=8 params=[0] options=[1:3 1:3]\n");
    EXPECT_THROW(readAbc(above), AbcError);
}

TEST(AbcModel, EveryTruncationOfAGoodBlockIsRefusedCleanly) {
    std::vector<uint8_t> bytes = assembleAbc(fixture("hello.abcasm"));
    // Stops one short of the full size, because the whole block is valid; the length 0 covers
    // empty input.
    for (size_t n = 0; n < bytes.size(); n++) {
        EXPECT_THROW(readAbc(bytes.data(), n), AbcError) << n;
    }
}

TEST(AbcModel, AssemblerErrorsNameTheLine) {
    // The texts with a NUL byte pass their length, since a std::string built from a plain literal
    // would end at the NUL. The 23 is 14 bytes for the version line and 9 for the second. A body
    // without its end is reported at the line that opens it, not at the end of the text.
    struct Case {
        std::string text;
        long line;
        const char* expect;
    } cases[] = {
        {"version 46 16\nbogus 1\n", 2, "unknown directive"},
        {"version 46 16\nstring \"abc\n", 2, "unterminated string"},
        {"version 46 16\nmethod ret=0 nme=1\n", 2, "unknown argument nme="},
        {"body method=0\n  jump nowhere\nend\n", 2, "undefined label nowhere"},
        {"body method=0\n  frobnicate\nend\n", 2, "unknown instruction"},
        {"body method=0\n  getlocal0\n", 1, "body without end"},
        {"trait slot name=1\n", 1, "trait outside"},
        {"int 99999999999\n", 1, "int out of range"},
        // A NUL byte between words once ended no word and started none: the
        // tokenizer looped forever on it.
        {std::string("version 46 16\nint 5\0 6\n", 23), 2, "NUL byte"},
        {std::string("\0", 1), 1, "NUL byte"},
    };
    for (const Case& c : cases) {
        try {
            assembleAbc(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const AbcError& e) {
            // For errors of the assembler, offset() holds a line number counted from 1.
            EXPECT_EQ(e.offset(), c.line) << c.text;
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
        }
    }
}

// Blocks whose bodies are wrong in shape: the checker names each defect.
TEST(AbcChecker, FindsShapeDefects) {
    // The bodies refer to these entries by number: string 1 is "a", so "pushstring 2" is out of
    // range. Multiname 1 is the qname, 2 the multinamel, whose name comes off the stack, and 3 the
    // rtqname, whose namespace does.
    const std::string head =
        "version 46 16\nstring \"a\"\nnamespace package 1\nmultiname qname 1 1\nnsset 1\nmultiname multinamel 1\nmultiname rtqname 1\ndouble 1.5\n"
        "method ret=0 name=0 flags=0 params=[]\nscript init=0\n";
    // Several defects sit beside a nearly equal good body, so a checker that refuses too much
    // fails as well. Depths have to agree where paths meet: with "iftrue J", the branch reaches J
    // with an empty stack and the fall-through brings the null. A handler starts with the
    // exception as its one value, so falling into U after a pop, with none, is unbalanced. The
    // backward jump to L fails because a text label adds no label instruction.
    struct Case {
        const char* body;
        const char* expect; // nullptr: no defect
    } cases[] = {
        {"body method=0 maxstack=1 locals=1 initscope=0 maxscope=1\n getlocal0\n pushscope\n returnvoid\nend\n",
         nullptr},
        {"body method=0 maxstack=0 locals=1 initscope=0 maxscope=1\n getlocal0\n pop\n returnvoid\nend\n",
         "stack overflow"},
        {"body method=0 maxstack=1 locals=1 initscope=0 maxscope=1\n pop\n returnvoid\nend\n", "stack underflow"},
        {"body method=0 maxstack=1 locals=1 initscope=0 maxscope=0\n getlocal0\n pushscope\n returnvoid\nend\n",
         "scope stack overflow"},
        {"body method=0 maxstack=1 locals=1 initscope=0 maxscope=1\n popscope\n returnvoid\nend\n",
         "scope stack underflow"},
        {"body method=0 maxstack=1 locals=1 initscope=0 maxscope=1\n getlocal 1\n pop\n returnvoid\nend\n",
         "register 1"},
        {"body method=0 maxstack=1 locals=1 initscope=0 maxscope=1\n getlocal0\n pop\nend\n", "falls off"},
        {"body method=0 maxstack=2 locals=1 initscope=0 maxscope=1\n L:\n getlocal0\n pop\n jump L\nend\n",
         "not a label"},
        {"body method=0 maxstack=2 locals=1 initscope=0 maxscope=1\n pushtrue\n iftrue J\n pushnull\n J:\n"
         " returnvoid\nend\n",
         "stack depth unbalanced"},
        {"body method=0 maxstack=2 locals=1 initscope=0 maxscope=2\n pushtrue\n iftrue J\n getlocal0\n pushscope\n"
         " J:\n returnvoid\nend\n",
         "scope depth unbalanced"},
        {"body method=0 maxstack=2 locals=1 initscope=0 maxscope=1\n pushstring 2\n pop\n returnvoid\nend\n",
         "string index 2 out of range"},
        {"body method=0 maxstack=2 locals=1 initscope=0 maxscope=1\n pushfalse\n iftrue 1\n pushbyte 2\n"
         " returnvoid\nend\n",
         "inside the instruction"},
        {"body method=0 maxstack=2 locals=1 initscope=0 maxscope=1\n newactivation\n pop\n returnvoid\nend\n",
         "activation flag"},
        // A runtime name takes one more value off the stack.
        {"body method=0 maxstack=2 locals=1 initscope=0 maxscope=1\n getlocal0\n getproperty 2\n pop\n"
         " returnvoid\nend\n",
         "stack underflow"},
        {"body method=0 maxstack=2 locals=1 initscope=0 maxscope=1\n getlocal0\n pushbyte 1\n getproperty 2\n"
         " pop\n returnvoid\nend\n",
         nullptr},
        {"body method=0 maxstack=1 locals=1 initscope=0 maxscope=1\n T:\n getlocal0\n throw\n U:\n"
         " returnvalue\n exception from=T to=U target=U type=0 name=0\nend\n",
         nullptr},
        {"body method=0 maxstack=1 locals=1 initscope=0 maxscope=1\n T:\n getlocal0\n convert_s\n pop\n U:\n"
         " returnvoid\n"
         " exception from=T to=U target=U type=0 name=0\nend\n",
         "stack depth unbalanced"},
        {"body method=0 maxstack=1 locals=1 initscope=0 maxscope=1\n returnvoid\n"
         " exception from=0 to=1 target=1 type=0 name=0\nend\n",
         "illegal range or target"},
        // Exact kinds: lookupswitch and the enumeration opcodes want int.
        {"body method=0 maxstack=2 locals=1 initscope=0 maxscope=1\n pushdouble 1\n lookupswitch L [L]\n L:\n"
         " returnvoid\nend\n",
         "the lookupswitch index must be int, not Number"},
        {"body method=0 maxstack=2 locals=1 initscope=0 maxscope=1\n pushbyte 1\n convert_i\n"
         " lookupswitch L [L]\n L:\n returnvoid\nend\n",
         nullptr},
        {"body method=0 maxstack=2 locals=3 initscope=0 maxscope=1\n getlocal0\n setlocal1\n pushnan\n"
         " setlocal2\n hasnext2 1 2\n pop\n returnvoid\nend\n",
         "the hasnext2 index register must be int, not Number"},
        // A register that is int on one path and Number on the other is neither after the join.
        {"body method=0 maxstack=2 locals=3 initscope=0 maxscope=1\n getlocal0\n setlocal1\n pushbyte 0\n"
         " setlocal2\n pushtrue\n iffalse J\n pushnan\n setlocal2\n J:\n hasnext2 1 2\n pop\n"
         " returnvoid\nend\n",
         "the hasnext2 index register must be int, not *"},
        {"body method=0 maxstack=2 locals=1 initscope=0 maxscope=1\n pushbyte 1\n pushnull\n newobject 1\n"
         " pop\n returnvoid\nend\n",
         "an object literal name must be String, not int"},
        {"body method=0 maxstack=3 locals=1 initscope=0 maxscope=1\n getlocal0\n pushstring 1\n getproperty 3\n"
         " pop\n returnvoid\nend\n",
         "a run-time namespace must be Namespace, not String"},
    };
    for (const Case& c : cases) {
        // The reader has to accept these bodies: their defects are for checkAbc to report, and an
        // AbcError here would end the whole test.
        AbcFile f = readAbc(assembleAbc(head + c.body));
        auto problems = checkAbc(f);
        if (!c.expect) {
            EXPECT_TRUE(problems.empty()) << c.body << problems[0];
            continue;
        }
        // One defect may lead to several reports, so any of them may carry the expected fragment,
        // whatever their order.
        bool found = false;
        for (auto& p : problems)
            found |= p.find(c.expect) != std::string::npos;
        EXPECT_TRUE(found) << c.body << (problems.empty() ? "(no problem found)" : problems[0]);
    }
}

} // namespace
} // namespace tuvo::abc

namespace tuvo::abc {
namespace {

// Argument counts from a block are refused when too large, before any
// count of popped values is computed from them (that once overflowed).
TEST(AbcChecker, StackEffectRefusesHugeArgumentCounts) {
    AbcFile f = readAbc(assembleAbc("version 46 16\n"));
    // These take the count as their first operand. newobject pops a name and a value per property,
    // so a count of 0x7FFFFFFF would mean 0xFFFFFFFE pops, more than an int can hold.
    const uint8_t ops[] = {OP_newobject, OP_newarray, OP_call, OP_construct, OP_constructsuper, OP_applytype};
    for (uint8_t op : ops)
        for (uint32_t count : {0x10000000u, 0x4A54F951u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            int pops = 0, pushes = 0;
            EXPECT_FALSE(stackEffect(f, op, count, 0, pops, pushes)) << int(op) << " " << count;
        }
    // The count is the second operand of the calls through a name or a method.
    const uint8_t calls[] = {OP_callproperty, OP_callpropvoid, OP_callmethod, OP_callstatic};
    for (uint8_t op : calls)
        for (uint32_t count : {0x10000000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            int pops = 0, pushes = 0;
            EXPECT_FALSE(stackEffect(f, op, 0, count, pops, pushes)) << int(op) << " " << count;
        }
    int pops = 0, pushes = 0;
    EXPECT_TRUE(stackEffect(f, OP_newobject, 3, 0, pops, pushes));
    EXPECT_EQ(pops, 6);
}

// Code that stops decoding (an unknown or cut-off instruction) is printed as
// raw bytes; a branch or an exception range that points at the first of them
// keeps its label, so the text assembles back to the same block.
TEST(AbcModel, LabelAtUndecodableCodeRoundTrips) {
    const std::string head = "version 46 16\nmethod ret=0 name=0 flags=0 params=[]\nscript init=0\n"
                             "body method=0 maxstack=1 locals=1 initscope=0 maxscope=1\n";
    // The first body jumps to the undecodable byte with an offset of 0; the second uses it as both
    // the end of an exception range and the handler.
    const char* bodies[] = {
        " jump there\nthere:\n bytes 36\nend\n",                                // pushbyte without its operand
        " nop\nthere:\n bytes 36\n exception from=0 to=there target=there type=0 name=0\nend\n",
    };
    for (const char* body : bodies) {
        std::vector<uint8_t> bytes = assembleAbc(head + body);
        std::string text = disassembleAbc(readAbc(bytes));
        // Declared outside the macro so that the comparison can see it; if assembling throws, it
        // stays empty and that comparison fails too.
        std::vector<uint8_t> again;
        EXPECT_NO_THROW(again = assembleAbc(text)) << text;
        EXPECT_EQ(again, bytes) << text;
    }
}

// Damaged blocks (bytes changed, inserted, removed) are refused with an
// AbcError or read; whatever is read can be disassembled, checked and
// written without crashing.
TEST(AbcModel, DamagedBlocksNeverCrashTheTools) {
    std::vector<uint8_t> good = assembleAbc(fixture("hello.abcasm"));
    // A fixed seed, used without a distribution, gives the same edits on every run, so a failure
    // can be repeated.
    std::mt19937 rng(7);
    int accepted = 0;
    for (int round = 0; round < 3000; round++) {
        std::vector<uint8_t> b = good;
        int edits = 1 + int(rng() % 4);
        // Erasing can empty the block, and the remainder by a size of 0 below would be undefined.
        for (int k = 0; k < edits && !b.empty(); k++) {
            size_t at = rng() % b.size();
            switch (rng() % 3) {
            case 0: b[at] = uint8_t(rng()); break;
            case 1: b.insert(b.begin() + long(at), uint8_t(rng())); break;
            default: b.erase(b.begin() + long(at)); break;
            }
        }
        AbcFile f;
        try {
            f = readAbc(b);
        } catch (const AbcError&) {
            continue;
        }
        accepted++;
        // Disassembling and checking stand outside any try: once the reader has accepted a block,
        // even an AbcError from them fails the test.
        std::string text = disassembleAbc(f);
        (void)checkAbc(f);
        try {
            // The writer may still refuse the model, and its bytes are not compared with b: a 5
            // stored as 0x85 0x00 would be written back as the single byte 0x05.
            std::vector<uint8_t> again = writeAbc(f);
            (void)again;
        } catch (const AbcError&) {
        }
        try {
            (void)assembleAbc(text);
        } catch (const AbcError&) {
        }
    }
    // If every damaged block were refused, the steps after the reader would never have run and the
    // test would prove nothing about them.
    EXPECT_GT(accepted, 0);
}

} // namespace
} // namespace tuvo::abc

namespace tuvo::abc {
namespace {

TEST(AbcAssembler, SymbolicOperandsAddPoolEntries) {
    // The stack holds four values just before the two pops, exactly maxstack, so the checkAbc call
    // below also confirms that limit. "trace" and "hi" are each used twice to show that equal
    // operands share one pool entry.
    std::vector<uint8_t> bytes = assembleAbc(
        "version 46 16\nmethod ret=0 name=0 flags=0 params=[]\nscript init=0\n"
        "body method=0 maxstack=4 locals=1 initscope=0 maxscope=1\n"
        " getlocal0\n pushscope\n findpropstrict \"trace\"\n pushstring \"hi\"\n pushint #-70000\n"
        " pushdouble #2.5\n pop\n pop\n callpropvoid \"trace\" 1\n pushstring \"hi\"\n pop\n returnvoid\nend\n");
    AbcFile f = readAbc(bytes);
    std::string text = disassembleAbc(f);
    EXPECT_NE(text.find("findpropstrict 1 ; package:\"\"::\"trace\""), std::string::npos) << text;
    EXPECT_NE(text.find("callpropvoid 1 1 ; package:\"\"::\"trace\""), std::string::npos) << text;
    EXPECT_NE(text.find("pushint 1 ; -70000"), std::string::npos) << text;
    EXPECT_NE(text.find("pushdouble 1 ; 2.5"), std::string::npos) << text;
    EXPECT_EQ(f.strings.size(), 4u); // "", "trace", "hi" once
    EXPECT_TRUE(checkAbc(f).empty());
    // pushscope has no operand and getlocal takes a register number, not a pool index, so neither
    // can accept a symbolic one.
    EXPECT_THROW(assembleAbc("body method=0\n pushscope \"x\"\nend\n"), AbcError);
    EXPECT_THROW(assembleAbc("body method=0\n getlocal #3\nend\n"), AbcError);
}

} // namespace
} // namespace tuvo::abc
