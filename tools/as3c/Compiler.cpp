// The compiler's entry: parse every file, load the dependency blocks,
// declare, then generate each script and write the block.

#include "tools/as3c/CompilerContext.h"

#include "tools/abc/AbcFile.h"
#include "tools/as3c/Parser.h"

namespace tuvo::as3c {

bool Compiler::run(const std::vector<SourceFile>& sources, const std::vector<DependencyBlock>& deps,
                   std::vector<uint8_t>& out) {
    try {
        // The sources take the first file indexes; included files and
        // dependency blocks are numbered after them.
        for (const SourceFile& s : sources)
            diags_.addFile(s.name);
        ParseOptions parseOptions;
        parseOptions.defines = &options_.defines;
        for (size_t i = 0; i < sources.size(); i++) {
            files_.emplace_back();
            ParsedFile& pf = files_.back();
            pf.src = sources[i];
            pf.prog = parseProgram(pf.src.text, int(i), arena_, diags_, parseOptions);
        }
        for (const DependencyBlock& d : deps)
            loadDependency(d);
        for (auto& [m, key] : pendingTypeKeys_) {
            auto it = classByKey_.find(key);
            if (it != classByKey_.end())
                m->type = it->second;
        }
        for (ParsedFile& pf : files_) {
            for (Program::Unit& unit : pf.prog.units) {
                units_.emplace_back();
                UnitCtx& u = units_.back();
                u.file = pf.prog.file;
                u.pkg = unit.packageName;
                u.inPackage = unit.inPackage;
                u.publicNs = pkgNs(u.pkg);
                u.internalNs = NsVal{NS_PackageInternal, u.pkg, 0};
                // Definitions outside packages are private to their file.
                std::string base = pf.src.name.substr(pf.src.name.find_last_of('/') + 1);
                u.fileNs = NsVal{NS_Private, base, 1000000 + u.file};
                u.ast = &unit;
                // The package of the Vector classes is always open.
                u.importAll.push_back("__AS3__.vec");
                pf.units.push_back(&u);
                declareUnit(u);
            }
        }
        ClassInfo* object = nullptr;
        auto it = classByKey_.find(qualifiedKey(pkgNs(""), "Object"));
        if (it != classByKey_.end() && !it->second->phantom)
            object = it->second;
        loose_ = object == nullptr;
        tObject_ = builtinType("Object");
        tInt_ = builtinType("int");
        tUint_ = builtinType("uint");
        tNumber_ = builtinType("Number");
        tBoolean_ = builtinType("Boolean");
        tString_ = builtinType("String");
        tFloat_ = builtinType("float");
        tArray_ = builtinType("Array");
        tFunction_ = builtinType("Function");
        tClass_ = builtinType("Class");
        tNamespace_ = builtinType("Namespace");
        tXML_ = builtinType("XML");
        tXMLList_ = builtinType("XMLList");
        tRegExp_ = builtinType("RegExp");
        tVoid_ = builtinType("void");
        {
            NsVal vec = pkgNs("__AS3__.vec");
            auto v = classByKey_.find(qualifiedKey(vec, "Vector"));
            tVector_ = v != classByKey_.end() ? v->second : phantom(vec, "Vector");
        }
        // As in the usual compilers, the AS3 namespace of the builtin block is
        // open everywhere, so that typed calls bind to the AS3 methods.
        {
            auto range = globalsByName_.equal_range("AS3");
            for (auto it = range.first; it != range.second; ++it)
                if (it->second->kind == GlobalDef::Namespace && it->second->ns.kind == NS_Package &&
                    stripMark(it->second->ns.uri).empty()) {
                    as3Ns_ = it->second->nsValue;
                    for (UnitCtx& u : units_)
                        u.used.push_back(it->second->nsValue);
                    break;
                }
        }
        for (ClassInfo* c : sourceClasses_)
            resolveClassHeader(c);
        for (auto& c : classes_)
            if (c.external && !c.headerResolved)
                resolveClassHeader(&c);
        for (ClassInfo* c : sourceClasses_)
            declareMembers(c);
        for (ClassInfo* c : sourceClasses_)
            checkOverrides(c);
        checkDuplicateGlobals();
        checkImports();
        orderClasses();
        b_.file.instances.resize(sourceClasses_.size());
        b_.file.classes.resize(sourceClasses_.size());
        for (ParsedFile& pf : files_)
            compileScript(pf);
    } catch (const CompileAbort&) {
        // Too many errors; they are all recorded.
    }
    if (diags_.hasErrors())
        return false;
    if (usesFloat_) {
        b_.file.major = 47;
        b_.file.minor = 16;
    } else {
        b_.file.major = 46;
        b_.file.minor = 16;
    }
    try {
        out = writeAbc(b_.file);
    } catch (const AbcError& e) {
        diags_.error(SourceLoc{0, 1, 1}, std::string("the block cannot be written: ") + e.what());
        return false;
    }
    return true;
}

bool compileProgram(const std::vector<SourceFile>& sources, const std::vector<DependencyBlock>& deps,
                    std::vector<uint8_t>& out, Diagnostics& diags, const CompileOptions& options) {
    Compiler c(diags, options);
    bool ok = c.run(sources, deps, out);
    diags.sortByPosition();
    if (!ok || !options.stablePools)
        return ok;
    // Again, with each string and multiname where the plan puts it; this
    // run makes the same entries and repeats the messages, which are
    // dropped. Should it fail, the first block stands.
    PoolPlan plan = planPools(readAbc(out));
    Diagnostics repeated;
    Compiler placed(repeated, options, &plan);
    std::vector<uint8_t> block;
    if (placed.run(sources, deps, block))
        out = std::move(block);
    return true;
}

} // namespace tuvo::as3c
