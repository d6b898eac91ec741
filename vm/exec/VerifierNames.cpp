// The verifier's rules for the instructions that name a property by a
// multiname or address a slot or method directly. With the static types of
// the frame they resolve names at verification time and hand the sinks
// cheaper, typed instructions: slot access instead of name lookups, direct
// calls, conversions instead of calls of the builtin classes, global-scope
// access instead of scope searches.
#include "bytecode/OpcodeTable.h"
#include "vm/core/MultinameHashtable.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/InstructionSink.h"
#include "vm/exec/LoaderCore.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeTypeList.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/Traits.h"
#include "vm/exec/VerifierRules.h"

namespace tuvo {

// ---------------------------------------------------------------- shared steps

void VerifierRules::multinameOperand(uint32_t index, Multiname& m) {
    // Index 0 and indexes at or past the pool's count are refused first, so multinameAt is asked
    // for existing entries only.
    checkConstant(index, v_.pool_->multinameCount());
    v_.pool_->multinameAt(index, m);
}

// Counts the stack values that complete the multiname at run time, from 0 to 2. Callers add it to
// their fixed operands to find the object: a property read with both a runtime name and a runtime
// namespace has its object at depth 3.
int32_t VerifierRules::runtimeCount(const Multiname& m) const {
    return (m.isRuntimeName() ? 1 : 0) + (m.isRuntimeNamespace() ? 1 : 0);
}

// Here depth is the position of the topmost runtime part, with 1 as the top of the stack. The name
// lies above the namespace, so with both present and depth 2 the name is at 2 and the namespace at
// 3.
void VerifierRules::checkRuntimeParts(const Multiname& m, int32_t depth) {
    if (m.isRuntimeName()) {
        // Only a qualified multiname demands a String here. An unqualified one accepts a name of
        // another type, which is how a numeric index gets through to isVectorElementAccess.
        if (m.isQualified())
            expect(depth, builtin(kBuiltinString));
        ++depth;
    }
    if (m.isRuntimeNamespace())
        expect(depth, builtin(kBuiltinNamespace));
}

// Returns the depth of the object under the name parts. The argument above is the depth the object
// would have without runtime parts, which is also where the first runtime part lies. For a
// property write it is 2, so one runtime name at 2 moves the object to 3.
int32_t VerifierRules::nameOperands(uint32_t index, int32_t above, AttributeNames attributes, Multiname& m) {
    multinameOperand(index, m);
    int32_t r = runtimeCount(m);
    // The stack must be known to be deep enough before checkRuntimeParts reads its entries.
    need(m);
    if (attributes == AttributeNames::Refused)
        checkAttributeName(m);
    checkRuntimeParts(m, above);
    return above + r;
}

void VerifierRules::checkAttributeName(const Multiname& m) {
    if (m.isAttribute())
        v_.fail(kErrorIllegalOpMultiname, core_->multinameText(m));
}

// Returns 0 whenever the name can't be settled statically: an untyped object, a runtime part, no
// name, no namespace or no match. Callers then use the general instruction, so 0 is not an error.
// The declarer, when asked for, is set to null first and names the owner of the level that
// matched.
Binding VerifierRules::lookupBinding(Traits* t, const Multiname& m, Traits** declarer) {
    if (declarer)
        *declarer = nullptr;
    if (!t || m.isRuntimeName() || m.isRuntimeNamespace() || !m.name)
        return 0;
    // The names tables are consulted below, so traits are resolved first. Parameterized traits are
    // excluded from this step.
    if (!t->isResolved() && t->kind() != kTraitsParameterized)
        t->resolveAll(v_.toplevel_);
    TraitsBindings* tb = t->bindings();
    if (!tb)
        return 0;
    NamespaceSet* set = m.namespaceSet();
    Namespace* ns = m.singleNamespace();
    if (!set && !ns)
        return 0;
    // The walk starts at the type's own level and goes towards the base, so a member of a derived
    // class wins over one of the same name further down.
    for (TraitsBindings* level = tb; level; level = level->base()) {
        Binding b = set ? level->names()->getMulti(m.name, set).value : level->names()->get(m.name, ns);
        if (!b)
            continue;
        // A namespace set can match several members through different namespaces. That is reported
        // as a ReferenceError instead of being treated as not found.
        if (b == kBindingAmbiguous)
            core_->raise(v_.toplevel_, ErrorKind::ReferenceError, kErrorAmbiguousBinding, core_->multinameText(m));
        if (declarer)
            *declarer = level->owner();
        return b;
    }
    return 0;
}

// Null stands for missing traits, missing tables or an id past the method count. Callers react
// differently: a getter or setter just loses its argument checks, bindMethodCall gives up the
// direct call, and superRule reports corrupt code.
MethodInfo* VerifierRules::methodOf(Traits* t, uint32_t dispatchId) {
    TraitsBindings* tb = t ? t->bindings() : nullptr;
    return tb && tb->hasTables() && dispatchId < tb->methodCount() ? tb->method(dispatchId) : nullptr;
}

// Null means untyped as well as not found. A nonzero binding must come from a lookup on the same
// traits, because the bindings are used here without a further test.
Traits* VerifierRules::valueTypeOf(Traits* t, Binding b) {
    if (!t || !b)
        return nullptr;
    return t->bindings()->typeOfBinding(b);
}

// The type comes from the class that declares the method being verified, not from the type of the
// receiver. Methods without a declaring class or without a base class can't use super instructions
// and fail here. The index is a frame index, not a depth.
Traits* VerifierRules::coerceToSuperType(int32_t index) {
    Traits* declarer = v_.method_->declaringTraits();
    Traits* base = declarer ? declarer->base() : nullptr;
    if (!base)
        v_.fail(kErrorIllegalSuperCall, v_.methodName(v_.method_));
    coerce(index, base);
    return base;
}

// With 3 parameters of which 1 is optional, 2 and 3 arguments are admitted, and from 2 upwards if
// the method takes extra arguments. The signature is resolved first because the shape is read from
// it.
bool VerifierRules::admitsArgumentCount(MethodInfo* m, uint32_t argc) {
    m->resolveSignature(v_.toplevel_);
    MethodShape* s = m->shape();
    return argc >= s->paramCount - s->optionalCount && (argc <= s->paramCount || s->takesExtraArgs);
}

// Expects the receiver at depth argc + 1, the first argument at depth argc and the last at depth
// 1. Each of them is coerced in place, so the frame afterwards holds the parameter types. A wrong
// argument count fails verification; callers that want a fallback must ask admitsArgumentCount
// first.
void VerifierRules::checkCallArguments(MethodInfo* m, uint32_t argc) {
    m->resolveSignature(v_.toplevel_);
    MethodShape* s = m->shape();
    if (!admitsArgumentCount(m, argc))
        v_.fail(kErrorArgumentCount, v_.methodName(m), v_.num(s->paramCount - s->optionalCount), v_.num(argc));
    // With 3 arguments, k = 3 is depth 1 and k = 1 is depth 3. Arguments beyond the declared
    // parameters become untyped. With no arguments the loop doesn't run, and the receiver is still
    // coerced below.
    for (uint32_t k = argc; k >= 1; --k)
        coerce(indexAt(int32_t(argc + 1 - k)), k <= s->paramCount ? s->paramType(k) : nullptr);
    coerce(indexAt(int32_t(argc + 1)), s->paramType(0));
}

// A slot number written into bytecode is meaningful only if the layout is fixed by the same pool.
// The type itself must belong to this pool, and so must each base that adds slots. A base with 5
// slots over one with 3 adds two and is tested; one with 3 over 3 may come from elsewhere. Untyped
// objects are refused.
void VerifierRules::checkSlotAccess(Traits* t) {
    bool ok = t && t->pool() == v_.pool_;
    for (Traits* b = t ? t->base() : nullptr; ok && b; b = b->base()) {
        uint32_t own = b->bindings()->slotCount();
        uint32_t below = b->base() ? b->base()->bindings()->slotCount() : 0;
        if (own > below && b->pool() != v_.pool_)
            ok = false;
    }
    if (!ok)
        v_.fail(kErrorIllegalEarlyBinding, v_.typeText(t));
}

// Slot numbers count from 1 while the table counts from 0: with 4 slots, 1 to 4 are valid and slot
// 4 is table entry 3. The returned type may be null for an untyped slot.
Traits* VerifierRules::slotTypeOf(Traits* t, uint32_t slot) {
    if (!t->isResolved())
        t->resolveAll(v_.toplevel_);
    TraitsBindings* tb = t->bindings();
    uint32_t count = tb ? tb->slotCount() : 0;
    // Without bindings the count is 0, so each slot number fails one of the first two tests before
    // tb is used.
    if (slot == 0 || slot > count || !tb->hasTables())
        v_.fail(kErrorSlotExceedsCount, v_.num(slot), v_.num(count), v_.typeText(t));
    return tb->slot(slot - 1).type;
}

// An ambiguous definition counts as not found, which leaves the choice to the instruction that
// runs later instead of binding to one of the candidates.
MethodInfo* VerifierRules::findDefinition(const Multiname& m) {
    MethodInfo* init = findScriptDefinition(v_.pool_, m);
    return init == kAmbiguousScript ? nullptr : init;
}

Traits* VerifierRules::globalTraitsOf(MethodInfo* scriptInit) {
    Traits* g = scriptInit->declaringTraits();
    if (!g)
        v_.failCorrupt();
    return g;
}

// ---------------------------------------------------------------- scope resolution

void VerifierRules::findPropertyStatic(uint8_t op, uint32_t index, const Multiname& m) {
    // Searches in the order the scopes would be searched at run time: local scopes from the
    // innermost, captured outer scopes, script definitions, and last the global object. The first
    // static match replaces the search with a direct access and pushes the type found. The general
    // instruction at the end serves names with runtime parts, attributes, and searches halted by a
    // with scope.
    VerifierFrame& fr = f();
    ScopeTypeList* outer = v_.outer_;
    uint32_t outerCount = outer ? outer->count() : 0;
    bool plain = !m.isAttribute() && !m.isRuntimeName() && !m.isRuntimeNamespace() && m.name &&
                 (m.singleNamespace() || m.namespaceSet());
    bool stopped = !plain;
    if (plain) {
        // The outermost scope is the global object and is left to the definition step below.
        // Without captured scopes that is local entry 0, so a scope depth of 3 examines entries 2
        // and 1. With captured scopes it is outer entry 0, so all local entries are examined.
        int32_t lowest = outerCount ? 0 : 1;
        for (int32_t i = fr.scopeDepth - 1; i >= lowest; --i) {
            FrameSlot s = fr.scopeEntry(i);
            if (lookupBinding(s.traits, m)) {
                emitOpU(OP_getscopeobject, uint32_t(i), s.traits);
                push(s);
                return;
            }
            // An object in a with scope may carry the name as a dynamic property, which can't be
            // known here. Scopes further out must not be bound statically past it, so the search
            // halts, though a declared member of the with object itself has already been accepted
            // above.
            if (s.isWith) {
                stopped = true;
                break;
            }
        }
        if (!stopped) {
            for (int32_t i = int32_t(outerCount) - 1; i >= 1; --i) {
                Traits* t = outer->at(uint32_t(i));
                if (lookupBinding(t, m)) {
                    emitOpU(OP_getouterscope, uint32_t(i), t);
                    push(t, Nullness::NotNull);
                    return;
                }
                if (outer->isWith(uint32_t(i))) {
                    stopped = true;
                    break;
                }
            }
        }
        if (!stopped) {
            if (MethodInfo* init = findDefinition(m)) {
                Traits* g = globalTraitsOf(init);
                // The name is defined by the script whose initializer is being verified, so its
                // global object is already in scope and needs no definition lookup.
                if (init == v_.method_) {
                    if (outerCount)
                        emitOpU(OP_getouterscope, 0, g);
                    else
                        emitOp(OP_getglobalscope, g);
                } else {
                    emitOpU(OP_finddef, index, g);
                }
                push(g, Nullness::NotNull);
                return;
            }
            // No scope type and no script declares the name, so only the global object is left to
            // search at run time. The strict and the plain form remain distinct instructions.
            emitOpU(op == OP_findproperty ? OP_findpropglobal : OP_findpropglobalstrict, index,
                    builtin(kBuiltinObject));
            push(builtin(kBuiltinObject), Nullness::NotNull);
            return;
        }
    }
    // The runtime parts are on top of the stack here, beginning at depth 1. They are consumed and
    // the found object takes their place; with no parts, replace pops nothing and simply pushes.
    int32_t r = runtimeCount(m);
    checkRuntimeParts(m, 1);
    emitOpU(op, index, builtin(kBuiltinObject));
    replace(r, builtin(kBuiltinObject), Nullness::NotNull);
}

// ---------------------------------------------------------------- properties

bool VerifierRules::hasPublicNamespace(const Multiname& m) const {
    if (NamespaceSet* set = m.namespaceSet())
        return set->containsPublic();
    Namespace* ns = m.singleNamespace();
    return ns && ns->isPublic();
}

// Recognizes an indexed access to a numeric vector: a runtime name of numeric type with the public
// namespace among its namespaces. The caller gives the depth of the index, 1 for a read and 2 for
// a write, where the value lies above it. The element type is written only when the result is
// true.
bool VerifierRules::isVectorElementAccess(Traits* t, const Multiname& m, int32_t nameDepth, Traits** element) {
    if (!t || !m.isRuntimeName() || m.isAttribute() || !hasPublicNamespace(m))
        return false;
    Traits* index = at(nameDepth).traits;
    if (!isNumeric(index))
        return false;
    switch (t->builtinType()) {
    case kBuiltinVectorInt: *element = builtin(kBuiltinInt); return true;
    case kBuiltinVectorUint: *element = builtin(kBuiltinUint); return true;
    case kBuiltinVectorDouble: *element = builtin(kBuiltinNumber); return true;
    case kBuiltinVectorFloat: *element = builtin(kBuiltinFloat); return true;
    default:
        // Vector.<T> of object types is typed only under a compatibility
        // switch of the calling code that this core does not carry yet.
        return false;
    }
}

// Types a read of the object at the given depth and leaves the value in its place. It also serves
// getlex, where findPropertyStatic has just pushed the object at depth 1.
void VerifierRules::typeGetProperty(uint32_t index, const Multiname& m, int32_t depth) {
    Traits* o = at(depth).traits;
    Binding b = lookupBinding(o, m);
    Traits* value = valueTypeOf(o, b);
    nullCheck(indexAt(depth));
    uint32_t kind = bindingKind(b);
    // A var or const binding implies that the object has a type, as lookupBinding returns 0 for an
    // untyped one. It also implies a name without runtime parts, so the object is on top of the
    // stack.
    if (kind == kBindVar || kind == kBindConst) {
        // The builtin block's own Number, Math and float are never null.
        Nullness nullness = Nullness::MayBeNull;
        if (Traits* object = builtin(kBuiltinObject); object && o->pool() == object->pool() && m.name &&
            (m.name == core_->text("Number") || m.name == core_->text("Math") || m.name == core_->text("float")))
            nullness = Nullness::NotNull;
        emitOpU(OP_getslot, bindingIndex(b), value);
        replace(depth, value, nullness);
        return;
    }
    // The read remains a getproperty, but checking the getter with no arguments coerces the
    // receiver and refuses a getter that requires parameters. The declared value type is still
    // used for the result.
    if (kind == kBindGetter || kind == kBindGetSet) {
        MethodInfo* getter = methodOf(o, bindingIndex(b));
        if (getter)
            checkCallArguments(getter, 0);
    } else if (kind == kBindNone) {
        Traits* element = nullptr;
        if (isVectorElementAccess(o, m, 1, &element))
            value = element;
    }
    emitOpUU(OP_getproperty, index, uint32_t(depth), value);
    replace(depth, value, nullnessOf(value));
}

// The value is on top, then the runtime parts, then the object. With a runtime name the object is
// at depth 3, and all three are popped at the end.
void VerifierRules::setProperty(uint8_t op, uint32_t index) {
    Multiname m;
    int32_t depth = nameOperands(index, 2, AttributeNames::Allowed, m);
    Traits* o = at(depth).traits;
    Traits* declarer = nullptr;
    Binding b = lookupBinding(o, m, &declarer);
    Traits* value = valueTypeOf(o, b);
    nullCheck(indexAt(depth));
    uint32_t kind = bindingKind(b);
    if (kind == kBindSetter || kind == kBindGetSet) {
        // The setter is taken from the dispatch id after the binding's index: a binding with index
        // 6 leads to setter 7.
        MethodInfo* setter = methodOf(o, bindingIndex(b) + 1);
        Traits* result = nullptr;
        if (setter) {
            // A binding is found only for names without runtime parts, so the object lies directly
            // under the value, as checkCallArguments expects for one argument.
            checkCallArguments(setter, 1);
            result = setter->shape()->returnType;
        }
        emitOpUU(op, index, uint32_t(depth), result);
    } else if (kind == kBindVar ||
               (kind == kBindConst && op == OP_initproperty && declarer && declarer->initializer() == v_.method_)) {
        // Direct slot writes are for vars, and for consts only in an initproperty inside the
        // initializer of the declaring class. Other writes to a const keep the general instruction
        // below.
        coerce(indexAt(1), value);
        emitOpUU(OP_setslot, bindingIndex(b), uint32_t(indexAt(depth)), value);
    } else {
        Traits* element = nullptr;
        if (kind == kBindNone && isVectorElementAccess(o, m, 2, &element))
            coerce(indexAt(1), element);
        emitOpUU(op, index, uint32_t(depth), value);
    }
    pop(depth);
}

// ---------------------------------------------------------------- calls

bool VerifierRules::bindMethodCall(uint8_t op, Traits* o, Binding b, const Multiname& m, uint32_t argc,
                                   int32_t depth) {
    // Returns false before it emits a call or changes the frame, so callProperty can go on with
    // another form.
    MethodInfo* method = methodOf(o, bindingIndex(b));
    uint32_t dispatchId = bindingIndex(b);
    // Math and String have numeric and exact-typed fast forms named "_" and
    // the method's name.
    Traits* mathClass = classOf(kBuiltinMath);
    bool isMath = mathClass && o == mathClass;
    if ((isMath || isType(o, kBuiltinString)) && m.name) {
        TextBuffer buffer(core_->gc());
        TextWriter w(&buffer);
        w.writeCString("_").writeString(m.name);
        String* fast = core_->internUTF8(reinterpret_cast<const uint8_t*>(buffer.text()), buffer.length());
        Binding fb = o->bindings()->findBindingByName(fast);
        // The fast form is just a candidate. If it is absent, ambiguous, not a method or doesn't
        // fit the arguments, the ordinary method and its dispatch id stay selected.
        MethodInfo* candidate =
            fb && fb != kBindingAmbiguous && bindingKind(fb) == kBindMethod ? methodOf(o, bindingIndex(fb)) : nullptr;
        if (candidate) {
            candidate->resolveSignature(v_.toplevel_);
            MethodShape* s = candidate->shape();
            bool fits = true;
            // For Math the count must match exactly and all arguments must be numeric, so an int
            // is accepted where the form takes a Number. For String each argument type must be
            // identical to the parameter type, and extra arguments don't fit.
            if (isMath) {
                fits = s->paramCount == argc;
                for (uint32_t k = 1; fits && k <= argc; ++k)
                    fits = isNumeric(at(int32_t(argc + 1 - k)).traits);
            } else {
                fits = admitsArgumentCount(candidate, argc);
                for (uint32_t k = 1; fits && k <= argc; ++k)
                    fits = k <= s->paramCount && s->paramType(k) == at(int32_t(argc + 1 - k)).traits;
            }
            if (fits) {
                method = candidate;
                dispatchId = bindingIndex(fb);
            }
        }
    }
    // The count is tested here because checkCallArguments would reject the whole method. A call
    // with a wrong count stays a general call instead.
    if (!method || !admitsArgumentCount(method, argc))
        return false;
    checkCallArguments(method, argc);
    Traits* result = method->shape()->returnType;
    // An interface type has no dispatch id that holds for its implementing classes, so the call
    // keeps its original opcode and passes id 0.
    if (o->isInterface())
        v_.sink_->emitCall(f(), pc_, op, method, 0, argc, result);
    else
        v_.sink_->emitCall(f(), pc_, OP_callmethod, method, dispatchId, argc, result);
    // OP_callmethod leaves a result that a callpropvoid must discard. An interface call kept the
    // void opcode, so no extra pop is emitted for it. The frame is brought in line for both below.
    if (op == OP_callpropvoid && !o->isInterface())
        emitOp(OP_pop);
    replace(depth, result, nullnessOf(result));
    if (op == OP_callpropvoid)
        pop();
    return true;
}

// A call of a class with one argument is a conversion, such as int(x). Here c is the type of the
// class object, the argument is on top and the object the name was read from lies under it. False
// is returned with nothing emitted.
bool VerifierRules::bindClassCall(uint8_t op, Traits* c, uint32_t argc) {
    if (argc != 1 || !c)
        return false;
    static const struct {
        uint32_t type;
        uint8_t op;
    } kConversions[] = {
        {kBuiltinInt, OP_convert_i},   {kBuiltinUint, OP_convert_u},    {kBuiltinNumber, OP_convert_d},
        {kBuiltinFloat, OP_convert_f}, {kBuiltinBoolean, OP_convert_b}, {kBuiltinString, OP_convert_s},
    };
    bool done = false;
    for (const auto& e : kConversions) {
        if (classOf(e.type) == c) {
            Traits* result = builtin(e.type);
            emitOp(e.op, result);
            at(1) = FrameSlot{result, true, false};
            done = true;
            break;
        }
    }
    // Other classes are handled as a plain coerce, provided they derive directly from Class and
    // have no creation function. The nullness of the argument is kept, whereas the conversions
    // above mark their result as not null.
    if (!done && c->base() && c->base() == builtin(kBuiltinClass) && !c->creationFunction() && c->instanceTraits()) {
        emitOp(OP_coerce, c->instanceTraits());
        at(1).traits = c->instanceTraits();
        at(1).isWith = false;
        done = true;
    }
    if (!done)
        return false;
    // Both the converted value and the object under it must go, hence two pops. In the other
    // branch the object alone is removed from beneath the value.
    if (op == OP_callpropvoid) {
        emitOp(OP_pop);
        emitOp(OP_pop);
        pop(2);
    } else {
        v_.sink_->emitDropUnder(f(), pc_, 1);
        FrameSlot converted = at(1);
        pop(2);
        push(converted);
    }
    return true;
}

// The object is at depth argc + 1 plus the runtime parts. A method binding is tried as a direct
// call, a var or const holding a class as a conversion. What neither accepts becomes a general
// call with an untyped result.
void VerifierRules::callProperty(uint8_t op, uint32_t index, uint32_t argc) {
    Multiname m;
    int32_t depth = nameOperands(index, int32_t(argc) + 1, AttributeNames::Refused, m);
    Traits* o = at(depth).traits;
    Binding b = lookupBinding(o, m);
    nullCheck(indexAt(depth));
    uint32_t kind = bindingKind(b);
    if (kind == kBindMethod && bindMethodCall(op, o, b, m, argc, depth))
        return;
    if ((kind == kBindVar || kind == kBindConst) && bindClassCall(op, valueTypeOf(o, b), argc))
        return;
    emitOpUU(op, index, argc);
    if (op == OP_callpropvoid)
        pop(depth);
    else
        replace(depth, nullptr, Nullness::MayBeNull);
}

void VerifierRules::superRule(uint8_t op, uint32_t index, uint32_t argc) {
    Multiname m;
    bool isCall = op == OP_callsuper || op == OP_callsupervoid;
    // The number of fixed operands decides where the object is: arguments plus the object for
    // calls, value plus object for setsuper, the object alone for getsuper.
    int32_t above = isCall ? int32_t(argc) + 1 : op == OP_setsuper ? 2 : 1;
    int32_t depth = nameOperands(index, above, AttributeNames::Refused, m);
    Traits* base = coerceToSuperType(indexAt(depth));
    // The lookup uses the base type, so a member that overrides it in the receiver's own class
    // isn't seen.
    Binding b = lookupBinding(base, m);
    if (op == OP_setsuper) {
        nullCheck(indexAt(depth));
        emitOpUU(op, index, uint32_t(depth), base);
        pop(depth);
        return;
    }
    Traits* result;
    if (isCall) {
        result = nullptr;
        // The result is typed only when the name is bound to a method of the base. Calls through
        // other kinds of members stay untyped.
        if (bindingKind(b) == kBindMethod) {
            MethodInfo* method = methodOf(base, bindingIndex(b));
            if (!method)
                v_.failCorrupt();
            result = method->shape()->returnType;
        }
    } else {
        result = valueTypeOf(base, b);
    }
    nullCheck(indexAt(depth));
    emitOpUU(op, index, isCall ? argc : uint32_t(depth), base);
    replace(depth, result, nullnessOf(result));
    if (op == OP_callsupervoid)
        pop();
}

void VerifierRules::callStatic(uint32_t methodIndex, uint32_t argc) {
    AbcPool* pool = v_.pool_;
    AbcEnvironment* env = v_.env_;
    // The index must be valid both in the pool and in the environment, and the environment must
    // already hold an entry for the method.
    if (methodIndex >= pool->methodCount() || !env || methodIndex >= env->methodCount() ||
        !env->methodEnv(methodIndex))
        v_.failCorrupt();
    need();
    MethodInfo* callee = pool->methodAt(methodIndex);
    callee->resolveSignature(v_.toplevel_);
    // A method whose receiver parameter is untyped counts as an unbound function and can't be
    // called statically.
    if (!callee->shape()->paramType(0))
        v_.fail(kErrorUnboundFunctionCall, v_.methodName(callee), v_.methodName(v_.method_));
    nullCheck(indexAt(int32_t(argc) + 1));
    checkCallArguments(callee, argc);
    Traits* result = callee->shape()->returnType;
    emitOpUU(OP_callstatic, methodIndex, argc, result);
    replace(int32_t(argc) + 1, result, nullnessOf(result));
}

void VerifierRules::constructSuper(uint32_t argc) {
    need();
    Traits* base = coerceToSuperType(indexAt(int32_t(argc) + 1));
    // A base without an initializer takes whatever arguments are given, and they are simply
    // popped. The instruction leaves no value on the stack.
    if (MethodInfo* init = base->initializer())
        checkCallArguments(init, argc);
    nullCheck(indexAt(int32_t(argc) + 1));
    emitOpUU(OP_constructsuper, 0, argc, base);
    pop(int32_t(argc) + 1);
}

// The four cases check that the object's layout may be used with fixed numbers before slotTypeOf
// reads the type. Values read are marked not null only for types that can't hold null.
void VerifierRules::slotRule(uint8_t op, uint32_t slot) {
    switch (op) {
    case OP_getslot: {
        need();
        Traits* o = at(1).traits;
        checkSlotAccess(o);
        Traits* t = slotTypeOf(o, slot);
        nullCheck(indexAt(1));
        emitOpU(op, slot, t);
        at(1) = FrameSlot{t, neverNull(t), false};
        return;
    }
    case OP_setslot: {
        need();
        Traits* o = at(2).traits;
        checkSlotAccess(o);
        Traits* t = slotTypeOf(o, slot);
        coerce(indexAt(1), t);
        nullCheck(indexAt(2));
        emitOpU(op, slot, t);
        pop(2);
        return;
    }
    case OP_getglobalslot: {
        // Pushes the type of the global object without emitting an instruction for it. The slot's
        // type then overwrites that entry, so the frame gains exactly one value.
        getGlobalScope(GlobalScopeRead::WithinRule);
        Traits* g = at(1).traits;
        checkSlotAccess(g);
        Traits* t = slotTypeOf(g, slot);
        // The global forms hand on a slot number counted from 0, so slot 1 in the bytecode becomes
        // operand 0.
        emitOpU(op, slot - 1, t);
        at(1) = FrameSlot{t, neverNull(t), false};
        return;
    }
    default: {
        ScopeTypeList* outer = v_.outer_;
        uint32_t outerCount = outer ? outer->count() : 0;
        if (f().scopeDepth == 0 && outerCount == 0)
            v_.fail(kErrorNoGlobalScope);
        // The global object is the outermost captured scope, or the method's own first scope when
        // nothing is captured. The test above ensures that one of them exists.
        Traits* g = outerCount ? outer->at(0) : f().scopeEntry(0).traits;
        need();
        checkSlotAccess(g);
        Traits* t = slotTypeOf(g, slot);
        coerce(indexAt(1), t);
        emitOpU(op, slot - 1, t);
        pop();
        return;
    }
    }
}

// ---------------------------------------------------------------- dispatch

bool VerifierRules::nameRule(const DecodedInstruction& ins) {
    // Returns true for the opcodes handled here and false for those it doesn't know.
    uint8_t op = ins.opcode;
    ScopeTypeList* outer = v_.outer_;
    uint32_t outerCount = outer ? outer->count() : 0;
    switch (op) {
    case OP_findpropstrict:
    case OP_findproperty:
    case OP_getlex: {
        if (v_.shape_->scopeDepth == 0 && outerCount == 0)
            v_.fail(kErrorFindPropertyWithoutScope);
        Multiname m;
        multinameOperand(ins.operand1, m);
        int32_t r = runtimeCount(m);
        need(m);
        // getlex is split into a scope search and a property read, which are typed separately. It
        // takes no operands from the stack, so a name with runtime parts is refused.
        if (op == OP_getlex) {
            if (r)
                v_.fail(kErrorIllegalOpMultiname, v_.num(OP_getlex), core_->multinameText(m));
            findPropertyStatic(OP_findpropstrict, ins.operand1, m);
            typeGetProperty(ins.operand1, m, 1);
        } else {
            findPropertyStatic(op, ins.operand1, m);
        }
        return true;
    }
    case OP_finddef: {
        Multiname m;
        multinameOperand(ins.operand1, m);
        need(m);
        if (!m.isQualified() || m.isAttribute() || m.isRuntimeName() || m.isRuntimeNamespace() || !m.name ||
            !m.singleNamespace())
            v_.fail(kErrorIllegalOpMultiname, v_.num(OP_finddef), core_->multinameText(m));
        MethodInfo* init = findDefinition(m);
        // An unknown or ambiguous definition isn't an error at this point. Its object is typed as
        // Object, so later reads of its members stay general.
        Traits* g = init ? globalTraitsOf(init) : builtin(kBuiltinObject);
        emitOpU(op, ins.operand1, g);
        push(g, Nullness::NotNull);
        return true;
    }
    case OP_getproperty: {
        Multiname m;
        int32_t depth = nameOperands(ins.operand1, 1, AttributeNames::Allowed, m);
        typeGetProperty(ins.operand1, m, depth);
        return true;
    }
    case OP_setproperty:
    case OP_initproperty:
        setProperty(op, ins.operand1);
        return true;
    case OP_deleteproperty:
    case OP_getdescendants: {
        Multiname m;
        int32_t depth = nameOperands(ins.operand1, 1, AttributeNames::Allowed, m);
        nullCheck(indexAt(depth));
        if (op == OP_deleteproperty) {
            emitOpU(op, ins.operand1, builtin(kBuiltinBoolean));
            replace(depth, builtin(kBuiltinBoolean), Nullness::NotNull);
        } else {
            emitOpU(op, ins.operand1);
            replace(depth, nullptr, Nullness::MayBeNull);
        }
        return true;
    }
    case OP_getsuper:
    case OP_setsuper:
        superRule(op, ins.operand1, 0);
        return true;
    case OP_callsuper:
    case OP_callsupervoid:
        superRule(op, ins.operand1, ins.operand2);
        return true;
    case OP_callproperty:
    case OP_callproplex:
    case OP_callpropvoid:
        callProperty(op, ins.operand1, ins.operand2);
        return true;
    case OP_constructprop: {
        Multiname m;
        uint32_t argc = ins.operand2;
        int32_t depth = nameOperands(ins.operand1, int32_t(argc) + 1, AttributeNames::Refused, m);
        Traits* o = at(depth).traits;
        // The value is the class being constructed, so the result has that class's instance type
        // and can't be null. With an unknown class the result is untyped and may be null.
        Traits* value = valueTypeOf(o, lookupBinding(o, m));
        nullCheck(indexAt(depth));
        emitOpUU(op, ins.operand1, argc, value);
        if (value)
            replace(depth, value->instanceTraits(), Nullness::NotNull);
        else
            replace(depth, nullptr, Nullness::MayBeNull);
        return true;
    }
    // Each path through this case ends in a failure, and the order of the tests decides which one:
    // id 0, then a receiver with a static type, then corrupt code.
    case OP_callmethod: {
        need();
        if (ins.operand1 == 0)
            v_.fail(kErrorZeroDispId);
        if (Traits* receiver = at(int32_t(ins.operand2) + 1).traits)
            v_.fail(kErrorIllegalEarlyBinding, v_.typeText(receiver));
        v_.failCorrupt();
    }
    case OP_callstatic:
        callStatic(ins.operand1, ins.operand2);
        return true;
    case OP_constructsuper:
        constructSuper(ins.operand1);
        return true;
    case OP_getslot:
    case OP_setslot:
    case OP_getglobalslot:
    case OP_setglobalslot:
        slotRule(op, ins.operand1);
        return true;
    default:
        return false;
    }
}

}  // namespace tuvo
