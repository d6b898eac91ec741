// Script values to JSON text. The text grows in one byte buffer outside the
// collected heap and becomes one String at the end; the objects being
// written form the cycle set (a value shared but not cyclic is written
// each time it is met).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/JSONClass.h"
#include "vm/builtins/NativeClassDescription.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/builtins/PublicMembers.h"
#include "vm/builtins/Utf8Text.h"
#include "vm/core/MultinameHashtable.h"
#include "vm/core/Namespace.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/String.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/exec/TraitsMetadata.h"

namespace tuvo {

namespace {

constexpr int32_t kErrorCyclic = 1129;
constexpr int32_t kErrorBadReplacer = 1131;

class JsonWriter {
public:
    JsonWriter(Toplevel* toplevel, ArrayObject* propertyList, ScriptValue replacer, String* gap)
        : toplevel_(toplevel),
          core_(toplevel->core()),
          propertyList_(propertyList),
          replacer_(replacer),
          gap_(utf8Of(gap)),
          toJson_(core_->internStringLatin1("toJSON")),
          transient_(core_->internStringLatin1("Transient")) {}

    // False when the value writes nothing.
    bool write(ScriptValue value) {
        ScriptObject* holder = static_cast<ObjectClass*>(toplevel_->objectClass())->createPlainObject();
        String* empty = core_->internStringLatin1("");
        holder->setKeyProperty(stringToValue(empty), value);
        return member(value, stringToValue(empty), holder->toValue(), nullptr, false);
    }

    const std::string& text() const { return out_; }

private:
    std::string utf8Of(String* s) {
        Utf8Text t(toplevel_, s);
        return std::string(reinterpret_cast<const char*>(t.bytes()), t.length());
    }

    // Text past the string length limit is refused before it is kept.
    void room(size_t more) {
        if (out_.size() + more > size_t(String::kMaxLength))
            toplevel_->raiseMemoryError(kErrorOutOfMemory);
    }
    void put(const char* text, size_t n) {
        room(n);
        out_.append(text, n);
    }
    void put(const std::string& s) { put(s.data(), s.size()); }
    void put(char c) { put(&c, 1); }

    void quote(String* s) {
        Utf8Text t(toplevel_, s);
        room(size_t(t.length()) + 2);
        out_.push_back('"');
        const uint8_t* p = t.bytes();
        for (uint32_t i = 0; i < t.length(); ++i) {
            uint8_t c = p[i];
            const char* escape = nullptr;
            switch (c) {
            case '\b': escape = "\\b"; break;
            case '\t': escape = "\\t"; break;
            case '\n': escape = "\\n"; break;
            case '\f': escape = "\\f"; break;
            case '\r': escape = "\\r"; break;
            case '"': escape = "\\\""; break;
            case '\\': escape = "\\\\"; break;
            default: break;
            }
            if (escape) {
                put(escape, 2);
            } else if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                put(buffer, 6);
            } else {
                put(char(c));
            }
        }
        put('"');
    }

    String* keyText(ScriptValue key) {
        return isStringValue(key) ? stringOf(key) : core_->valueToString(key);
    }

    // A public property of any value (primitives through their class):
    // undefined when it has none.
    ScriptValue publicProperty(ScriptValue object, String* name) {
        // The names of XML values select their children; their functions
        // (toJSON among them) are those of the prototype chain.
        if (core_->isObjectOfBuiltinType(object, kBuiltinXML) || core_->isObjectOfBuiltinType(object, kBuiltinXMLList)) {
            ScriptValue key = ScriptObject::keyOf(stringToValue(name));
            for (ScriptObject* p = objectOf(object)->proto(); p; p = p->proto()) {
                ScriptValue v;
                if (p->hasDynamicTable() && p->lookupOwnProperty(key, &v))
                    return v;
            }
            return kUndefinedValue;
        }
        Multiname m(core_->publicNamespaces(), name);
        DispatchTable* table = toplevel_->toDispatchTable(object);
        if (!toplevel_->hasProperty(object, m, table)) {
            // Declared getters answer hasProperty as well; a miss is undefined.
            return kUndefinedValue;
        }
        return toplevel_->getProperty(object, m, table);
    }

    ScriptValue callFunction(ScriptValue f, ScriptValue receiver, ScriptValue* args, int32_t argc) {
        ScriptValue argv[3] = {receiver, argc > 0 ? args[0] : kUndefinedValue, argc > 1 ? args[1] : kUndefinedValue};
        return objectOf(f)->call(argc, argv);
    }

    bool isFunction(ScriptValue v) { return isObjectValue(v) && toplevel_->functionClass()->isInstance(v); }

    // Writes the member key of holder with value; false when nothing was
    // written.
    bool member(ScriptValue value, ScriptValue key, ScriptValue holder, const std::string* prefix, bool withKey) {
        core_->checkStackForToplevel(toplevel_);
        // Only objects are asked for toJSON (as ECMAScript does): strings,
        // numbers and booleans are written as they are.
        if (isObjectValue(value)) {
            ScriptValue toJson = publicProperty(value, toJson_);
            if (isFunction(toJson)) {
                ScriptValue k = stringToValue(keyText(key));
                value = callFunction(toJson, value, &k, 1);
            }
        }
        if (!isNullOrUndefined(replacer_)) {
            ScriptValue args[2] = {stringToValue(keyText(key)), value};
            value = callFunction(replacer_, holder, args, 2);
        }
        if (value == kUndefinedValue || isNamespaceValue(value) || isFunction(value))
            return false;
        if (prefix)
            put(*prefix);
        if (withKey) {
            quote(keyText(key));
            put(':');
            if (!gap_.empty())
                put(' ');
        }
        if (isNullOrUndefined(value)) {
            put("null", 4);
        } else if (value == kTrueValue || value == kFalseValue) {
            value == kTrueValue ? put("true", 4) : put("false", 5);
        } else if (isStringValue(value)) {
            quote(stringOf(value));
        } else if (isObjectValue(value) && valueTag(value) == kTagObject) {
            ScriptObject* o = objectOf(value);
            if (ScriptObject* a = o->asArray())
                writeArray(a);
            else
                writeObject(o);
        } else if (isIntegerValue(value)) {
            // Integer words print as their digits without a String between.
            char digits[24];
            auto end = std::to_chars(digits, digits + sizeof digits, integerPayload(value)).ptr;
            put(digits, size_t(end - digits));
        } else {
            double d = core_->valueToNumber(value);
            if (std::isnan(d) || std::isinf(d))
                put("null", 4);
            else
                put(utf8Of(core_->valueToString(value)));
        }
        return true;
    }

    // Enters an object into the cycle set and the indentation one level in.
    struct Level {
        JsonWriter& w;
        ScriptObject* object;
        std::string outer;
        Level(JsonWriter& writer, ScriptObject* o) : w(writer), object(o), outer(writer.indent_) {
            if (!w.writing_.insert(o).second)
                w.toplevel_->raiseTypeError(kErrorCyclic);
            w.indent_ += w.gap_;
        }
        ~Level() {
            w.writing_.erase(object);
            w.indent_ = outer;
        }
        std::string first() const { return w.gap_.empty() ? std::string() : "\n" + w.indent_; }
        std::string later() const { return w.gap_.empty() ? std::string(",") : ",\n" + w.indent_; }
        std::string closing() const { return w.gap_.empty() ? std::string() : "\n" + outer; }
    };

    void writeArray(ScriptObject* a) {
        Level level(*this, a);
        uint32_t n = a->getLength();
        std::string firstPrefix = level.first(), laterPrefix = level.later();
        const std::string* prefix = &firstPrefix;
        put('[');
        for (uint32_t i = 0; i < n; ++i) {
            if (!member(a->getIndexProperty(i), uintToValue(i), a->toValue(), prefix, false)) {
                put(*prefix);
                put("null", 4);
            }
            prefix = &laterPrefix;
        }
        if (n > 0)
            put(level.closing());
        put(']');
    }

    void writeObject(ScriptObject* o) {
        Level level(*this, o);
        std::string firstPrefix = level.first(), laterPrefix = level.later();
        const std::string* prefix = &firstPrefix;
        bool any = false;
        put('{');
        auto one = [&](String* name, ScriptValue value) {
            if (member(value, stringToValue(name), o->toValue(), prefix, true)) {
                prefix = &laterPrefix;
                any = true;
            }
        };
        if (propertyList_) {
            uint32_t n = propertyList_->getLength();
            for (uint32_t i = 0; i < n; ++i) {
                ScriptValue entry = propertyList_->getIndexProperty(i);
                String* name = isStringValue(entry) ? stringOf(entry)
                               : isIntegerValue(entry) ? core_->valueToString(entry)
                                                       : nullptr;
                if (name)
                    one(name, publicProperty(o->toValue(), core_->internString(name)));
            }
        } else {
            // The cache's entries stay where they are as it grows.
            for (String* name : sealedMembers(o->traits()))
                one(name, publicProperty(o->toValue(), name));
            if (o->traits()->isDynamic()) {
                for (int32_t i = o->nextNameIndex(0); i > 0; i = o->nextNameIndex(i)) {
                    ScriptValue name = o->nextName(i);
                    if (!isStringValue(name) && !isIntegerValue(name))
                        continue;
                    one(keyText(name), o->nextValue(i));
                }
            }
        }
        if (any)
            put(level.closing());
        put('}');
    }

    // The readable public variables, constants and getters the type
    // declares (its bases' included), without those marked [Transient]:
    // variables by slot, then accessors by dispatch index.
    // Made once per class for the whole call (a class's members do not
    // change while it runs).
    const std::vector<String*>& sealedMembers(Traits* t) {
        auto cached = sealedCache_.find(t);
        if (cached != sealedCache_.end())
            return cached->second;
        std::vector<std::pair<uint64_t, String*>> found;
        for (const PublicMember& m : publicMembers(t, transient_)) {
            uint32_t kind = bindingKind(m.binding);
            bool slot = kind == kBindVar || kind == kBindConst;
            if ((!slot && kind != kBindGetter && kind != kBindGetSet) || m.transient)
                continue;
            found.push_back({(uint64_t(slot ? 0 : 1) << 32) | bindingIndex(m.binding), m.name});
        }
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<String*> names;
        for (auto& f : found)
            names.push_back(f.second);
        return sealedCache_.emplace(t, std::move(names)).first->second;
    }

    Toplevel* toplevel_;
    ExecCore* core_;
    ArrayObject* propertyList_;
    ScriptValue replacer_;
    std::string gap_;
    std::string indent_;
    String* toJson_;
    String* transient_;
    std::unordered_set<ScriptObject*> writing_;
    std::unordered_map<Traits*, std::vector<String*>> sealedCache_;
    std::string out_;
};

}  // namespace

String* stringifyJson(Toplevel* toplevel, ScriptValue value, ArrayObject* propertyList, ScriptValue replacer,
                      String* gap) {
    JsonWriter writer(toplevel, propertyList, replacer, gap);
    if (!writer.write(value))
        return nullptr;
    const std::string& text = writer.text();
    return toplevel->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

// ---- the class and its natives ----

void* JSONClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) JSONClass(t);
}

JSONClass::JSONClass(DispatchTable* vt) : ClassClosure(vt, &ClassClosure::createUninstantiable) { createPrototype(); }

void nativeClass_JSONClass(NativeClassEntry& e) { describeNativeClass<JSONClass, ScriptObject>(e, &JSONClass::createClass); }

ScriptValue native_JSON_parseCore(MethodEnv* env, int32_t, ScriptValue* argv) {
    return parseJson(env->toplevel(), isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr);
}

ScriptValue native_JSON_stringifySpecializedToString(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptObject* list = isObjectValue(argv[2]) ? objectOf(argv[2])->asArray() : nullptr;
    String* gap = isStringValue(argv[4]) ? stringOf(argv[4]) : env->core()->internStringLatin1("");
    String* text = stringifyJson(env->toplevel(), argv[1], static_cast<ArrayObject*>(list),
                                 isObjectValue(argv[3]) ? argv[3] : kNullObject, gap);
    return text ? stringToValue(text) : kNullObject;
}

ScriptValue native_JSON_throwReplacerError(MethodEnv* env, int32_t, ScriptValue*) {
    env->toplevel()->raiseTypeError(kErrorBadReplacer);
}

}  // namespace tuvo
