// Reading members of legacy objects (the prototype chain, version flags,
// accessors, __resolve), new objects, the legacy global object, calls of
// legacy functions and the legacy value stack.
#include <cstring>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/security/SecurityContextTable.h"
#include "vm/gc/GCWeakRef.h"

namespace tuvo {

Raz1FrameScope::Raz1FrameScope(CorePlayer* player, int32_t swfVersion)
    : state_(player->raz1()), savedFrame_(state_->frameVersion), savedCurrent_(state_->currentVersion) {
    state_->frameVersion = swfVersion;
    state_->currentVersion = swfVersion;
}

Raz1FrameScope::~Raz1FrameScope() {
    state_->frameVersion = savedFrame_;
    state_->currentVersion = savedCurrent_;
}

bool Raz1PlayerState::usesSwf8Rules() { return (frameVersion ? frameVersion : rootVersion) >= 8; }

Raz1Object* Raz1PlayerState::newObject() {
    Raz1Object* o = Raz1Object::make(player);
    o->setSecurityContext(player->contentContexts().currentContext());
    return o;
}

Raz1Object* Raz1PlayerState::newArray() {
    Raz1Object* o = newObject();
    o->setKind(kRaz1KindArray);
    o->setMember(fixedName(kNameLength), Raz1Value::fromSmallInt(0), kRaz1DontEnum | kRaz1DontDelete);
    return o;
}

bool Raz1PlayerState::raz1CanAccess(Raz1Object* object) {
    if (!object)
        return false;
    SecurityContext* running = player->contentContexts().currentContext();
    SecurityContext* owner = object->securityContext();
    if (!running || !owner || running == owner)
        return true;
    if (running->effectiveRealm() && running->effectiveRealm() == owner->effectiveRealm())
        return true;
    return raz1TargetAccess(object);
}

bool Raz1PlayerState::raz1TargetAccess(Raz1Object* object) {
    SecurityContext* running = player->contentContexts().currentContext();
    SecurityContext* owner = object ? object->securityContext() : nullptr;
    if (!running || !owner)
        return true;
    // (A context made for no movie has version 0: that is no such content.)
    auto before6 = [](const SecurityContext* c) { return c->swfVersion() > 0 && c->swfVersion() < 6; };
    if (before6(running) || before6(owner))
        return true;
    return SecurityContext::canAccess(running, owner, ViolationReport::Report);
}

namespace {

// Whether a property is visible to the running frame. Without a running
// frame every test holds.
bool visibleTo(uint32_t attributes, int32_t frameVersion) {
    // Test n holds for frames of version n and later, and without a frame.
    auto test = [&](int32_t n) { return frameVersion == 0 || frameVersion >= n; };
    if ((attributes & kRaz1HiddenBefore6) && !test(6))
        return false;
    if ((attributes & kRaz1Unassigned) && test(6))  // read as "visible up to version 5"
        return false;
    if ((attributes & kRaz1HiddenIn6) && !test(7))
        return false;
    if ((attributes & kRaz1HiddenIn7) && !test(8))
        return false;
    if ((attributes & kRaz1HiddenIn8) && !test(9))
        return false;
    if ((attributes & kRaz1HiddenIn9) && !test(10))
        return false;
    return true;
}

// Names compare by identity (case-sensitive movies) or by content.
enum class MemberLookup { ByContent, ByIdentity };

}  // namespace

static bool readMember(CorePlayer* player, Raz1Object* object, Raz1Value nameIn, Raz1Value* result, uint32_t flags,
                       Raz1Object** owner, MemberLookup lookup) {
    if (!object || object->isDestroying() || !nameIn.isString())
        return false;
    Raz1Value name = player->raz1()->toInternedString(nameIn);
    Raz1PlayerState* state = player->raz1();
    int32_t frame = state->frameVersion;
    NameCase mode = lookup == MemberLookup::ByIdentity || player->raz1()->usesModernRules() ? NameCase::Sensitive
                                                                                            : NameCase::Insensitive;
    // A super proxy stands for the prototype as many steps up as proxies
    // nest.
    int32_t proxies = 0;
    Raz1Object* start = object;
    while (Raz1Object* inner = start->superLink()) {
        start = inner;
        if (++proxies > Raz1Object::kMaxProtoChain)
            return false;
    }
    Raz1Object* o = start;
    for (int32_t i = 0; i < proxies; ++i) {
        o = o->getProto();
        if (!o)
            return false;
    }
    GCWeakRef* alive = player->collector()->getWeakRef(start);
    Raz1Object* lacking = nullptr;
    Raz1Object* resolveHolder = nullptr;
    for (int32_t step = 0; o; ++step) {
        if (step >= Raz1Object::kMaxProtoChain) {
            raz1ProtoChainTooLong(player);
            return false;
        }
        bool access = player->raz1()->raz1CanAccess(o);
        if (access) {
            Raz1Property* p = o->findMember(name, mode);
            uint32_t attributes = p ? p->attributes() : 0;
            bool visible = p && (lookup == MemberLookup::ByIdentity
                                     ? visibleTo(attributes & (kRaz1HiddenIn7 | kRaz1HiddenIn8 | kRaz1HiddenIn9), frame)
                                     : visibleTo(attributes, frame));
            if (visible) {
                if (owner) {
                    if (player->runningSwfVersion() >= 7)
                        *owner = lacking;
                    if ((flags & 2) && o != start)
                        *owner = o;
                }
                Raz1AccessorEntry* entry = (attributes & kRaz1HasAccessor) ? o->accessorEntry(name) : nullptr;
                Raz1Object* getter = entry ? player->raz1()->toObject(entry->getter.get()) : nullptr;
                if (getter && getter->isCallable() && !entry->busy && entry->depth <= 64) {
                    bool counter = player->runningSwfVersion() >= 7;
                    if (counter)
                        ++entry->depth;
                    else
                        entry->busy = true;
                    *result = player->raz1()->callMethod(getter, Raz1Value::fromObject(start), 0, nullptr);
                    if (counter)
                        --entry->depth;
                    else
                        entry->busy = false;
                    player->raz1()->processActionQueues(0);
                    return alive->get() != nullptr;
                }
                *result = p->value();
                return true;
            }
            lacking = o;
            // A clip answers its special names, levels, children and
            // numbered properties where its own members have none.
            if (!state->slashSyntax && o->isClipObject() && clipMember) {
                int32_t answer = clipMember(player, o, name, result);
                if (answer != 2)
                    return answer == 1;
            }
        }
        if (state->slashSyntax)
            break;
        if (!access) {
            *result = Raz1Value::undefined();
            return false;
        }
        if ((flags & 1) && !resolveHolder && (o->flags() & kRaz1HasResolve))
            resolveHolder = o;
        Raz1Object* proto = o->getProto();
        if ((frame == 0 || frame >= 6) && raz1NamesEqual(name, player->raz1()->fixedName(kNameProto), mode)) {
            if (!proto)
                break;
            *result = Raz1Value::fromObject(proto);
            return true;
        }
        o = proto;
    }
    if (resolveHolder) {
        Raz1Property* r = resolveHolder->findResolve();
        Raz1Object* fn = r ? player->raz1()->toObject(r->value()) : nullptr;
        if (fn && fn->isCallable()) {
            Raz1Value arg = lookup == MemberLookup::ByIdentity ? player->raz1()->fixedName(kNameEmpty) : name;
            *result = player->raz1()->callMethod(fn, Raz1Value::fromObject(start), 1, &arg);
            player->raz1()->processActionQueues(0);
            return alive->get() != nullptr;
        }
    }
    return false;
}

bool Raz1PlayerState::getMember(Raz1Object* object, Raz1Value name, Raz1Value* result, uint32_t flags,
                                Raz1Object** owner) {
    return readMember(player, object, name, result, flags, owner, MemberLookup::ByContent);
}

bool Raz1PlayerState::getMemberByIdentity(Raz1Object* object, Raz1Value name, Raz1Value* result, uint32_t flags,
                                          Raz1Object** owner) {
    return readMember(player, object, name, result, flags, owner, MemberLookup::ByIdentity);
}

bool Raz1PlayerState::getMemberByName(Raz1Object* object, const char* name, Raz1Value* result, uint32_t flags,
                                      Raz1Object** owner) {
    return getMember(object, newString(name), result, flags, owner);
}

Raz1Object* Raz1PlayerState::currentGlobalObject() {
    SecurityContext* c = player->contentContexts().currentOrRootContext();
    SecurityRealm* realm = c ? c->effectiveRealm() : nullptr;
    Raz1Object* global = realm ? static_cast<Raz1Object*>(realm->raz1Global()) : contextFreeGlobal.get();
    return global ? global : buildGlobalObject(realm);
}

void Raz1PlayerState::attachGlobalClass(Raz1Object* object, const char* className, ProtoLink link) {
    if (!object)
        return;
    SecurityContextScope scope(player, object->securityContext());
    Raz1Object* global = currentGlobalObject();
    Raz1Value cls;
    if (!global || !getMemberByName(global, className, &cls, 0, nullptr) || !cls.isObject())
        return;
    object->setMember(fixedName(kNameConstructor), cls, kRaz1DontEnum | kRaz1DontDelete);
    Raz1Value proto;
    if (getMember(cls.object(), fixedName(kNamePrototype), &proto, 0, nullptr))
        object->setProto(proto, link == ProtoLink::HiddenBefore6 ? uint32_t(kRaz1HiddenBefore6) : 0u);
}

Raz1Value Raz1PlayerState::callMethod(Raz1Object* function, Raz1Value thisValue, int32_t argc, const Raz1Value* argv,
                                      CallKind kind) {
    bool construct = kind == CallKind::Construct;
    if (!function || abortActions)
        return Raz1Value::undefined();
    Raz1NativeDispatch dispatch = function->callHandler();
    if (!dispatch)
        return Raz1Value::undefined();
    // The arguments are copied: a dispatch function converts them in place.
    Raz1Value args[16];
    std::vector<Raz1Value> more;
    Raz1Value* argumentArray = args;
    if (argc > 16) {
        more.assign(argv, argv + argc);
        argumentArray = more.data();
    } else {
        for (int32_t i = 0; i < argc; ++i)
            args[i] = argv[i];
    }
    Raz1NativeCall call{player,    currentTarget,          argc, argumentArray, construct, Raz1Value::undefined(),
                        thisValue, function->nativeData(), 0,    function};
    dispatch(call);
    return construct ? call.thisValue : call.result;
}

bool Raz1PlayerState::callMethodByName(Raz1Object* object, Raz1Value name, int32_t argc, const Raz1Value* argv,
                                       Raz1Value* result) {
    if (!object)
        return false;
    Raz1Object* function = object;
    Raz1Value thisValue = Raz1Value::fromObject(object);
    if (name.string() && name.string()->length()) {
        Raz1Value member;
        if (!getMember(object, name, &member, 0, nullptr))
            return false;
        function = toObject(member);
    }
    if (!function || !function->isCallable())
        return false;
    *result = callMethod(function, thisValue, argc, argv);
    return true;
}

void Raz1PlayerState::pushValue(Raz1Value v) {
    raz1Retain(v);
    valueStack.push_back(v.word());
}

Raz1Value Raz1PlayerState::popValue() {
    std::vector<uint64_t>& stack = valueStack;
    if (stack.empty())
        return Raz1Value::undefined();
    Raz1Value v = Raz1Value::fromWord(stack.back());
    stack.pop_back();
    raz1Release(v);  // the caller's stack frame holds it from here
    return v;
}

}  // namespace tuvo
