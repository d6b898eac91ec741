// One inventory gives both the SymbolClass entries of a movie and the stub
// classes of its library symbols: the classes compiled by as3c must name
// exactly the symbols the movie binds, with a typed slot per named child.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "player/movie/swf/SwfTags.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "tools/abc/AbcFile.h"
#include "tools/as3c/Compiler.h"

namespace tuvo {
namespace {

// Ids follow the order of definition: Box 1, Label 2, Ball 3, Cube 4, Tap 5, Plain 6, Holder 7.
// Plain has no class, so it gets no stub and no binding, yet it uses up id 6, and Holder's child
// of that symbol is typed by the base MovieClip. In Ball, depth 2 holds first label and then
// label2, which must give two slots. The unnamed Box in Cube must give none.
const char kDescription[] =
    "movie version=10 class=Main\n"
    "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 10 V 10 H 0 Z\"\nend\n"
    "edittext Label rect=0,0,100,20 text=\"x\"\n"
    "sprite Ball class=game.Ball base=zarvel.display.MovieClip\n"
    "  frame\n"
    "    place Box depth=1 name=box\n"
    "    place Label depth=2 name=label\n"
    "  frame\n"
    "    replace Box depth=2 name=label2\n"
    "end\n"
    "sprite Cube class=game.parts.Cube base=game.Ball\n"
    "  frame\n"
    "    place Ball depth=1 name=ball\n"
    "    place Box depth=2\n"
    "end\n"
    "sprite Tap class=TapHere base=zarvel.display.Sprite\n"
    "  frame\n"
    "    place Cube depth=1 name=cube\n"
    "end\n"
    "sprite Plain\n  frame\nend\n"
    "sprite Holder class=Holder base=zarvel.display.MovieClip\n"
    "  frame\n"
    "    place Plain depth=1 name=plain\n"
    "end\n";

// Stand-ins for the display classes the stubs extend and name.
const char kDisplayClasses[] =
    "package zarvel.display {\n"
    "  public class DisplayObject {}\n"
    "}\n"
    "package zarvel.display {\n"
    "  public class Shape extends DisplayObject {}\n"
    "}\n"
    "package zarvel.display {\n"
    "  public class Sprite extends DisplayObject {}\n"
    "}\n"
    "package zarvel.display {\n"
    "  public class MovieClip extends Sprite {}\n"
    "}\n"
    "package zarvel.text {\n"
    "  public class TextField extends zarvel.display.DisplayObject {}\n"
    "}\n";

// Follows the constant pool from a multiname to its namespace and name strings: "game" and "Ball"
// give "game.Ball", while an empty namespace gives the bare name, as for TapHere. An index outside
// a pool throws through at() instead of reading past its end.
std::string qualifiedName(const abc::AbcFile& f, uint32_t multiname) {
    const abc::Multiname& m = f.multinames.at(multiname);
    std::string ns = f.strings.at(f.namespaces.at(m.ns).name);
    std::string name = f.strings.at(m.name);
    return ns.empty() ? name : ns + "." + name;
}

TEST(SymbolStubs, ClassesAndSymbolClassEntriesAgree) {
    moviec::CompiledMovie movie = moviec::compileMovie(kDescription, "symbols.movie", {});
    std::string stubs = moviec::stubSource(movie.symbols);

    // The SymbolClass entries of the movie.
    std::vector<test::TagRecord> tags = test::walkTags(movie.bytes, test::readMovieHeader(movie.bytes).firstTag);
    // Class name to character id, the reverse of the order in the tag. If a name came twice, the
    // later id would win and the size checked below would fall short.
    std::map<std::string, uint16_t> bound;
    // Used as a set: only the presence of an id counts.
    std::map<uint16_t, int> definedSprites;
    for (const test::TagRecord& t : tags) {
        if (t.code == kTagDefineSprite) {
            // The body of a DefineSprite tag begins with the 16-bit character id, so one read is
            // enough.
            test::RecordReader r(movie.bytes, t);
            definedSprites[static_cast<uint16_t>(r.reader.readU16())] = 1;
        }
        if (t.code != kTagSymbolClass)
            continue;
        test::RecordReader r(movie.bytes, t);
        uint32_t n = r.reader.readU16();
        for (uint32_t i = 0; i < n; ++i) {
            // The id comes before the name in each entry, so it is read in a statement of its own
            // to fix the order of the two reads.
            uint16_t id = static_cast<uint16_t>(r.reader.readU16());
            bound[r.reader.readString()] = id;
        }
    }
    // The size is taken before any subscript, because operator[] on the map inserts a missing
    // name.
    EXPECT_EQ(bound.size(), 5u);  // the four symbols and the document class
    EXPECT_EQ(bound["Main"], 0);

    // The stubs, compiled.
    std::vector<uint8_t> block;
    as3c::Diagnostics diagnostics;
    // Both sources go into one program, since the stubs extend and name the display classes.
    // Nothing after this can work without the block, hence the ASSERT; on failure it prints the
    // stub source too.
    ASSERT_TRUE(as3c::compileProgram({{"display.as", kDisplayClasses}, {"symbols.as", stubs}}, {}, block, diagnostics))
        << (diagnostics.messages().empty() ? "" : diagnostics.messages()[0]) << "\n" << stubs;
    abc::AbcFile f = abc::readAbc(block);
    std::map<std::string, size_t> classIndex;
    for (size_t i = 0; i < f.instances.size(); ++i)
        classIndex[qualifiedName(f, f.instances[i].name)] = i;

    // Counts the loop's full passes, so that an empty symbol list can't pass unnoticed.
    int checked = 0;
    for (const moviec::LibrarySymbol& s : movie.symbols) {
        SCOPED_TRACE(s.className);
        ASSERT_TRUE(bound.count(s.className));
        EXPECT_EQ(bound[s.className], s.id);
        EXPECT_TRUE(definedSprites.count(s.id));
        ASSERT_TRUE(classIndex.count(s.className));
        const abc::InstanceInfo& instance = f.instances[classIndex[s.className]];
        // The base may itself be a symbol class: that of game.parts.Cube is game.Ball.
        EXPECT_EQ(qualifiedName(f, instance.superName), s.baseClass);
        EXPECT_EQ(instance.flags & abc::IF_Sealed, 0) << "a symbol class is dynamic";
        std::map<std::string, std::string> slots;
        // For a slot trait, index is the multiname of the declared type, so Ball's box gives
        // "zarvel.display.Shape".
        for (const abc::Trait& t : instance.traits) {
            if (t.kind == abc::TK_Slot)
                slots[qualifiedName(f, t.name)] = qualifiedName(f, t.index);
        }
        std::map<std::string, std::string> children;
        for (const moviec::SymbolChild& c : s.children)
            children[c.name] = c.type;
        // Comparing whole maps catches a missing slot, an extra one and a wrong type alike.
        EXPECT_EQ(slots, children);
        ++checked;
    }
    EXPECT_EQ(checked, 4);
    // The children, as the inventory gives them.
    EXPECT_EQ(moviec::inventoryText(movie.symbols),
              "3 game.Ball zarvel.display.MovieClip\n"
              "    box zarvel.display.Shape\n"
              "    label zarvel.text.TextField\n"
              "    label2 zarvel.display.Shape\n"
              "4 game.parts.Cube game.Ball\n"
              "    ball game.Ball\n"
              "5 TapHere zarvel.display.Sprite\n"
              "    cube game.parts.Cube\n"
              "7 Holder zarvel.display.MovieClip\n"
              "    plain zarvel.display.MovieClip\n");
}

}  // namespace
}  // namespace tuvo
