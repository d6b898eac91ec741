#include "player/fontengine/tests/FontTestSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tuvo::fonttest {

namespace {
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return lib;
}
}  // namespace

std::vector<uint8_t> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> makeFontWithFontTools(const std::string& script) {
    char dir[] = "/tmp/tuvo-fonttools-XXXXXX";
    if (!mkdtemp(dir)) return {};
    std::string base(dir);
    std::string scriptPath = base + "/make.py", outPath = base + "/out.font";
    {
        std::ofstream out(scriptPath);
        out << "import sys\n" << script;
    }
    std::string command = "/usr/bin/python3 " + scriptPath + " " + outPath + " 2>" + base + "/stderr";
    int status = std::system(command.c_str());
    std::vector<uint8_t> bytes;
    if (status == 0) bytes = readWholeFile(outPath);
    else {
        std::vector<uint8_t> errors = readWholeFile(base + "/stderr");
        ADD_FAILURE() << "fontTools script failed: " << std::string(errors.begin(), errors.end());
    }
    std::remove(scriptPath.c_str());
    std::remove(outPath.c_str());
    std::remove((base + "/stderr").c_str());
    rmdir(dir);
    return bytes;
}

const std::string& testCollectionPath() {
    static std::string path = [] {
        std::vector<uint8_t> bytes = makeFontWithFontTools(std::string(R"(
from fontTools.ttLib import TTFont, TTCollection
c = TTCollection()
c.fonts = [TTFont(")") + kLiberationMono + R"("), TTFont(")" + kDejaVuSerifBold + R"(")]
c.save(sys.argv[1])
)");
        std::string p = "/tmp/tuvo-fontengine-test-" + std::to_string(getpid()) + ".ttc";
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }();
    return path;
}

FreeTypeFace::FreeTypeFace(const std::vector<uint8_t>& bytes, long index) {
    FT_New_Memory_Face(library(), bytes.data(), FT_Long(bytes.size()), index, &face);
}

FreeTypeFace::~FreeTypeFace() {
    if (face) FT_Done_Face(face);
}

OpenedFont::OpenedFont(std::vector<uint8_t> data, uint32_t index, const FontRequest* request)
    : bytes(std::move(data)) {
    source = createMemoryFontSource(defaultEngineAllocator(), &err, bytes.data(), bytes.size(), kMemoryFontSource,
                                    nullptr);
    if (source) font = FontFile::open(defaultEngineAllocator(), &err, &source->base, index, request);
}

OpenedFont::~OpenedFont() {
    FontFile::close(font);
    if (source) source->base.destroy(&source->base);
}

}  // namespace tuvo::fonttest

// fontconfig keeps its configuration for the life of the process; the leak
// checker of sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
