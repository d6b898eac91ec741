/*
 * Builds the strings and public namespaces the loader asks for, on top of the collector and string
 * table that a subclass supplies through gc() and strings().
 */
#include "vm/exec/LoaderCore.h"

#include <cstdio>

#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/Traits.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

LoaderCore::~LoaderCore() {
    forgetCoreInBlocks(this);
    delete publicsRoot_;
    publicsRoot_ = nullptr;
}

String* LoaderCore::internUTF8(const uint8_t* bytes, int32_t length) {
    String* s = String::createUTF8(strings(), bytes, length);
    return strings()->intern(s);
}

String* LoaderCore::internLatin1(const char* text) {
    return strings()->intern(String::createLatin1(strings(), text));
}

String* LoaderCore::intText(int64_t v) {
    char buf[32];
    // The longest value, -9223372036854775808, takes 20 characters plus the terminator, so it fits
    // the buffer.
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    return internLatin1(buf);
}

String* LoaderCore::multinameText(const Multiname& name) {
    TextBuffer buffer(gc());
    TextWriter w(&buffer);
    w.writeMultiname(name);
    // Not interned here, unlike the result of intText, so equal names may give distinct String
    // objects.
    return String::createUTF8(strings(), reinterpret_cast<const uint8_t*>(buffer.text()), buffer.length());
}

String* LoaderCore::traitsText(Traits* t) { return t ? t->formatName() : internLatin1("*"); }

Namespace* LoaderCore::publicNamespace(int32_t apiVersion) {
    // The slots run from 0 to 83; a version outside them, such as -1 or 84, shares slot 0.
    if (apiVersion < 0 || apiVersion > 83)
        apiVersion = 0;
    Namespace*& ns = publics_[apiVersion];
    if (!ns) {
        // Made on first use, since the constructor cannot call gc(), which is pure virtual there.
        if (!publicsRoot_)
            publicsRoot_ = new RootRegion(gc(), publics_, sizeof publics_);
        ns = internNamespace(Namespace::create(gc(), kUndefinedValue, strings()->emptyString(), kNamespacePublic,
                                               apiVersion));
        // Held for the core's life: the count keeps reaps from freeing it.
        ns->incrementRef();
    }
    return ns;
}

}  // namespace tuvo
