/*
 * Finds the further source files a program needs, by guessing from the tokens of each file where
 * its names could be defined and looking there on disk. namesOf collects names without parsing,
 * and findSourcePathFiles turns them into relative paths, tries those in the directories and
 * queues what it finds to be scanned in turn, until no new file turns up. A guess that matches no
 * file costs only a lookup, so names are gathered generously. importsOf hands out just the import
 * part of the same scan.
 */
#include "tools/as3c/SourcePath.h"

#include "tools/abc/AbcFile.h"
#include "tools/as3c/Lexer.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <deque>
#include <set>

namespace tuvo::as3c {
namespace {

// What a file names, read from its tokens: the packages it defines, what it
// imports, the names it uses and the dotted names it writes.
struct FileNames {
    std::set<std::string> packages{""}; // "" for the code outside packages
    std::set<std::string> imports;      // "a.b.C"
    std::set<std::string> wholePackages; // "a.b" of import a.b.*
    std::set<std::string> names;
    std::set<std::vector<std::string>> dotted; // a.b.C as {a, b, C}
};

// A dotted name from the current token on: its parts (the last may be "*").
std::vector<std::string> dottedName(Lexer& lex, Token& t) {
    // On return t is the first token after the name, already read, so callers must not fetch
    // another one. With no name there, the result is empty and t is unchanged.
    std::vector<std::string> parts;
    // Tokens from KwAs on count as parts too, spelled by tokName, so this test rests on the order
    // of the Tok enumeration.
    while (t.kind == Tok::Ident || t.kind >= Tok::KwAs) {
        parts.push_back(t.kind == Tok::Ident ? t.text : tokName(t.kind));
        t = lex.next();
        if (t.kind != Tok::Dot)
            break;
        t = lex.next();
        if (t.kind == Tok::Star) {
            parts.push_back("*");
            t = lex.next();
            break;
        }
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts, size_t count, char sep) {
    std::string out;
    for (size_t i = 0; i < count; i++) {
        if (i)
            out += sep;
        out += parts[i];
    }
    return out;
}

FileNames namesOf(const SourceFile& file) {
    FileNames out;
    Diagnostics scratch; // errors are reported when the file is compiled
    scratch.addFile(file.name);
    Lexer lex(file.text, 0, scratch);
    Token t;
    auto next = [&]() -> bool {
        try {
            t = lex.next();
        } catch (const CompileAbort&) {
            t.kind = Tok::Semi; // the lexer has moved past the bad line
        }
        return t.kind != Tok::End;
    };
    if (!next())
        return out;
    while (t.kind != Tok::End) {
        try {
            if (t.kind == Tok::KwPackage || t.kind == Tok::KwImport) {
                bool import = t.kind == Tok::KwImport;
                t = lex.next();
                std::vector<std::string> parts = dottedName(lex, t);
                if (import && parts.size() >= 2) {
                    if (parts.back() == "*")
                        out.wholePackages.insert(joined(parts, parts.size() - 1, '.'));
                    else
                        out.imports.insert(joined(parts, parts.size(), '.'));
                } else if (!import) {
                    // A package without a name has no parts, for which joined gives "", already in
                    // the set.
                    out.packages.insert(joined(parts, parts.size(), '.'));
                }
                continue;
            }
            if (t.kind == Tok::Ident) {
                std::vector<std::string> parts = dottedName(lex, t);
                // Tokens don't tell a package from a variable or a member, so every part but the
                // star counts as a name that may have a file.
                for (const std::string& p : parts)
                    if (p != "*")
                        out.names.insert(p);
                if (parts.size() >= 2 && parts.back() != "*")
                    out.dotted.insert(parts);
                continue;
            }
        } catch (const CompileAbort&) {
            t.kind = Tok::Semi;
        }
        next();
    }
    return out;
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string canonical(const std::string& path) {
    // One file reached by two paths or through a symbolic link gets one key; a path that can't be
    // resolved stands for itself.
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

} // namespace

SourceImports importsOf(const SourceFile& file) {
    FileNames names = namesOf(file);
    return SourceImports{std::move(names.imports), std::move(names.wholePackages)};
}

std::vector<SourceFile> findSourcePathFiles(const std::vector<SourceFile>& sources,
                                            const std::vector<std::string>& dirs) {
    std::vector<SourceFile> found;
    std::set<std::string> known; // canonical paths of the sources and the files found
    for (const SourceFile& s : sources)
        known.insert(canonical(s.name));
    std::deque<const SourceFile*> queue;
    for (const SourceFile& s : sources)
        queue.push_back(&s);
    // found grows while its files are scanned: keep the texts apart.
    std::deque<SourceFile> kept;
    while (!queue.empty()) {
        FileNames names = namesOf(*queue.front());
        queue.pop_front();
        // Relative paths (a/b/C.as) of the files that may hold what the file uses.
        std::vector<std::string> candidates;
        for (const std::string& imp : names.imports) {
            std::string path = imp;
            for (char& c : path)
                if (c == '.')
                    c = '/';
            candidates.push_back(path + ".as");
        }
        // Names from the file's own packages need no import, so those folders are tried too: a
        // file in package a.b that uses D gives D.as and a/b/D.as.
        std::set<std::string> packages = names.packages;
        packages.insert(names.wholePackages.begin(), names.wholePackages.end());
        for (const std::string& pkg : packages) {
            std::string folder = pkg;
            for (char& c : folder)
                if (c == '.')
                    c = '/';
            for (const std::string& n : names.names)
                candidates.push_back(folder.empty() ? n + ".as" : folder + "/" + n + ".as");
        }
        // Which part is the definition isn't known, so each one after the first is tried: a.b.C
        // gives a/b.as and a/b/C.as.
        for (const std::vector<std::string>& parts : names.dotted)
            for (size_t k = 1; k < parts.size(); k++)
                candidates.push_back(joined(parts, k, '/') + "/" + parts[k] + ".as");
        for (const std::string& rel : candidates) {
            for (const std::string& dir : dirs) {
                std::string path = dir.empty() || dir.back() == '/' ? dir + rel : dir + "/" + rel;
                if (!isRegularFile(path))
                    continue;
                // The first directory that has the path wins, also when that file is known
                // already; trying on could bring in a second file for the same name.
                if (!known.insert(canonical(path)).second)
                    break;
                SourceFile file;
                file.name = path;
                if (!abc::readWholeFile(path, file.text))
                    break;
                // Copied first, since the next line moves file away; push_back on a deque leaves
                // the pointers already queued valid.
                kept.push_back(file);
                found.push_back(std::move(file));
                queue.push_back(&kept.back());
                break;
            }
        }
    }
    return found;
}

} // namespace tuvo::as3c
