/*
 * Reads the public definitions out of compiled blocks and uses them to tell whether sources need
 * the player library. readBlockDefinitions fills a BlockDefinitions with plain package and
 * qualified names, and importsPlayerLibrary compares the imports of the sources with two such
 * sets. packageList prints the packages of a set, and splitPathList cuts up a path list.
 */
#include "tools/as3c/LibraryBlocks.h"

#include "tools/abc/AbcFile.h"
#include "tools/abc/ReservedClasses.h"
#include "bytecode/ApiVersionMark.h"
#include "tools/as3c/SourcePath.h"

namespace tuvo::as3c {
namespace {

// A namespace URI without its API-version mark (one private-use code unit
// at its end, three bytes in UTF-8).
std::string withoutVersionMark(const std::string& uri) {
    if (uri.size() < 3)
        return uri;
    auto b = [&](size_t i) { return uint32_t(uint8_t(uri[uri.size() - 3 + i])); };
    // Only a lead byte 1110xxxx followed by two 10xxxxxx bytes is decoded: EE 80 80 gives 0xE000.
    // Other endings leave the URI as it is.
    if ((b(0) & 0xF0) != 0xE0 || (b(1) & 0xC0) != 0x80 || (b(2) & 0xC0) != 0x80)
        return uri;
    uint32_t unit = (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    return isApiVersionMark(unit) ? uri.substr(0, uri.size() - 3) : uri;
}

} // namespace

bool readBlockDefinitions(const std::vector<uint8_t>& bytes, BlockDefinitions& out) {
    abc::AbcFile file;
    try {
        // The whole block is parsed before out is touched, so a failure adds nothing. Out is never
        // cleared, so definitions of several blocks can be gathered in one set.
        file = abc::readAbc(bytes);
    } catch (const abc::AbcError&) {
        return false;
    }
    for (const abc::ScriptInfo& script : file.scripts)
        for (const abc::Trait& trait : script.traits) {
            // Indices come from the block's bytes, so each is checked against its table before
            // use; a trait that fails is skipped, not an error.
            if (trait.name == 0 || trait.name >= file.multinames.size())
                continue;
            const abc::Multiname& name = file.multinames[trait.name];
            if (name.kind != abc::MN_QName || name.ns == 0 || name.ns >= file.namespaces.size())
                continue;
            const abc::Namespace& ns = file.namespaces[name.ns];
            if (ns.kind != abc::NS_Package || ns.name >= file.strings.size() || name.name >= file.strings.size())
                continue;
            // The mark must go before the reserved check and the inserts, which work on the plain
            // package name. Name index 0 means the top level.
            std::string package = ns.name ? withoutVersionMark(file.strings[ns.name]) : "";
            // The reserved classes define nothing a source could use.
            if (abc::isReservedClassPackage(package))
                continue;
            const std::string& local = file.strings[name.name];
            out.packages.insert(package);
            out.names.insert(package.empty() ? local : package + "." + local);
        }
    return true;
}

std::vector<std::string> splitPathList(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        // The last item has no ';' after it. "a;;b" gives "a" and "b": the empty item has end ==
        // start.
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool importsPlayerLibrary(const std::vector<SourceFile>& sources, const BlockDefinitions& player,
                          const BlockDefinitions& programLibraries) {
    for (const SourceFile& source : sources) {
        SourceImports imports = importsOf(source);
        // A name that both sides define decides nothing, since the program's libraries can supply
        // it.
        for (const std::string& name : imports.names)
            if (player.names.count(name) && !programLibraries.names.count(name))
                return true;
        for (const std::string& package : imports.wholePackages)
            if (player.packages.count(package) && !programLibraries.packages.count(package))
                return true;
    }
    return false;
}

std::string packageList(const BlockDefinitions& definitions, const std::string& indent) {
    constexpr size_t kWidth = 80;
    std::string out = indent;
    size_t lineStart = 0;
    bool first = true;
    for (const std::string& package : definitions.packages) {
        std::string word = package.empty() ? "(top level)" : package;
        if (!first) {
            out += ",";
            // The count takes in the comma just added, a space, the word and the comma that may
            // follow it. With 70 columns used, a word of 8 makes 80 and stays; one of 9 wraps.
            if (out.size() - lineStart + 1 + word.size() + 1 > kWidth) {
                out += "\n";
                lineStart = out.size();
                out += indent;
            } else {
                out += " ";
            }
        }
        out += word;
        first = false;
    }
    return out;
}

} // namespace tuvo::as3c
