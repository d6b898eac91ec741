#pragma once
// Source-path folders (as3c -sp DIR): the files of definitions that the
// sources use but do not hold. A definition C of package a.b lives in
// DIR/a/b/C.as; the files found are read, and so are the files that they
// in turn use.

#include "tools/as3c/Compiler.h"

#include <set>
#include <string>
#include <vector>

namespace tuvo::as3c {

// The files under dirs (searched in order) that hold definitions the
// sources import by name, name in a package they import whole or in their
// own package, or name by their qualified name; then those the found files
// use, and so on. Files among the sources are not found again. The result
// is in the order found.
std::vector<SourceFile> findSourcePathFiles(const std::vector<SourceFile>& sources,
                                            const std::vector<std::string>& dirs);

// What a file imports, read from its tokens: "a.b.C" of import a.b.C, and
// "a.b" of import a.b.*.
struct SourceImports {
    std::set<std::string> names;
    std::set<std::string> wholePackages;
};
SourceImports importsOf(const SourceFile& file);

} // namespace tuvo::as3c
