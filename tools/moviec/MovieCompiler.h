// The movie compiler: a movie description (FORMAT.md) to a SWF file, and
// the library symbols it binds to classes, from which the ActionScript stub
// classes are generated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo::moviec {

struct CompileOptions {
    // The ABC block compiled ahead of time whose SHA-1 the DoABC reference
    // carries; overrides the description's `script file=`.
    std::string abcPath;
    // "none", "zlib" or "lzma" overrides the description's compress=.
    std::string compression;
};

// A named child of a library symbol and the ActionScript type of its
// instances.
struct SymbolChild {
    std::string name;
    std::string type;  // qualified, "pkg.Name" or "Name"
};

// A library symbol: a class bound to a character through SymbolClass. The
// stub class is generated only for symbols that declare a base class.
struct LibrarySymbol {
    std::string className;  // qualified, as in SymbolClass
    std::string baseClass;  // qualified; empty when the class is the script's own
    uint16_t id = 0;
    std::vector<SymbolChild> children;
};

struct CompiledMovie {
    std::vector<uint8_t> bytes;
    std::vector<LibrarySymbol> symbols;
    // The description's included files, in the order they were read.
    std::vector<std::string> includedFiles;
};

// Throws DescriptionError for faults of the description.
CompiledMovie compileMovie(const std::string& text, const std::string& file, const CompileOptions& options);

// The ActionScript source of the stub classes of the symbols that have a
// base class: for each a public dynamic class extending the base, with a
// public typed variable per named child; one source with a package block
// per class, bases before the classes that extend them.
std::string stubSource(const std::vector<LibrarySymbol>& symbols);
// The inventory as text: one line per symbol, "id class base", then one
// indented line per child, "name type".
std::string inventoryText(const std::vector<LibrarySymbol>& symbols);

}  // namespace tuvo::moviec
