// Player services for legacy work: the action queues (emptied: nothing
// executes legacy byte code), class names, target scopes.
#include <string>
#include <unordered_set>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/TargetScope.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

void Raz1PlayerState::processActionQueues(int32_t flag) {
    (void)flag;  // a debugger session's worker would take the request; none runs queued legacy actions here
    clearActionQueues();
}

void Raz1PlayerState::clearActionQueues() {
    for (ActionQueue& q : queues)
        q.clear();
}

void Raz1PlayerState::requestActionBreak() { actionBreak = true; }

void Raz1PlayerState::releaseActionBreak(int32_t flag) {
    (void)flag;
    actionBreak = false;
}

Raz1Value Raz1PlayerState::classNameOf(Raz1Object* object) {
    static const struct {
        uint8_t kind;
        const char* name;
    } kNames[] = {
        {kRaz1KindXMLSocket, "XMLSocket"}, {kRaz1KindTextField, "TextField"}, {kRaz1KindButton, "Button"},
        {kRaz1KindNumber, "Number"},       {kRaz1KindBoolean, "Boolean"},    {kRaz1KindString, "String"},
        {kRaz1KindArray, "Array"},         {kRaz1KindDate, "Date"},          {kRaz1KindSound, "Sound"},
        {kRaz1KindXML, "XML"},             {kRaz1KindXMLNode, "XMLNode"},    {kRaz1KindCamera, "Camera"},
        {kRaz1KindMicrophone, "Microphone"}, {kRaz1KindCommunication, "Communication"},
        {kRaz1KindConnection, "Connection"}, {kRaz1KindStream, "Stream"},     {kRaz1KindVideo, "Video"},
        {kRaz1KindTextFormat, "TextFormat"}, {kRaz1KindSharedObject, "SharedObject"},
        {kRaz1KindSharedObjectData, "SharedObjectData"}, {kRaz1KindFapPacket, "FapPacket"},
        {kRaz1KindLoadVars, "LoadVars"},   {kRaz1KindTextSnapshot, "TextSnapshot"},
        {kRaz1KindBitmapData, "BitmapData"}, {28, "DropShadowFilter"},        {29, "BlurFilter"},
        {30, "GlowFilter"},                {31, "BevelFilter"},              {32, "GradientGlowFilter"},
        {33, "GradientBevelFilter"},       {34, "ConvolutionFilter"},        {35, "ColorMatrixFilter"},
        {36, "DisplacementMapFilter"},     {kRaz1KindColorTransform, "ColorTransform"},
        {kRaz1KindTransform, "Transform"}, {kRaz1KindXMLSocket2, "XMLSocket"}, {kRaz1KindNetGroup, "NetGroup"},
        {kRaz1KindFileReference, "FileReference"}, {kRaz1KindLocalConnection, "LocalConnection"},
    };
    int32_t version = rootVersion;
    if (!object)
        return stringFromBytes("Object", version);
    for (const auto& k : kNames)
        if (k.kind == object->kind())
            return stringFromBytes(k.name, version);
    if (object->kind() != kRaz1KindObject)
        return stringFromBytes("Object", version);
    if (object->isCallable())
        return stringFromBytes("Function", version);
    // A class's dotted path: the names under which each containing object
    // holds the next, from the constructor outwards.
    std::string path;
    Raz1Property* link = object->findMember(fixedName(kNameCtorLink), NameCase::Sensitive);
    Raz1Object* ctor = link ? link->value().object() : nullptr;
    std::unordered_set<Raz1Object*> visited;
    for (Raz1Object* o = ctor; o && visited.insert(o).second;) {
        Raz1Object* container = o->owner();
        Raz1Value name;
        if (!container || !container->findNameOfBoxedValue(Raz1Value::fromObject(o), &name))
            break;
        OwnedCString text(name.string()->toUtf8Copy());
        path = path.empty() ? std::string(text.get()) : std::string(text.get()) + "." + path;
        o = container;
    }
    return stringFromBytes(path.empty() ? "Object" : path.c_str(), version);
}

// ---------------------------------------------------------------------------
// Target scopes

void TargetScope::enter(CorePlayer* player, const void* movie, int32_t swfVersion) {
    Raz1PlayerState* s = player->raz1();
    player_ = player;
    savedMovie_ = s->currentMovie;
    savedVersion_ = s->currentVersion;
    savedTarget_ = s->currentTarget;
    s->currentMovie = movie;
    s->currentTarget = movie;
    s->currentVersion = swfVersion;
    active_ = true;
}

void TargetScope::exit() {
    if (!active_)
        return;
    Raz1PlayerState* s = player_->raz1();
    s->currentMovie = savedMovie_;
    s->currentVersion = savedMovie_ ? savedVersion_ : s->rootVersion;
    s->currentTarget = savedTarget_;
    s->currentActionIndex = -1;
    active_ = false;
}

namespace {

void setLegacyScreenResolution(CorePlayer* player, const int32_t* resolution) {
    Raz1PlayerState* legacy = player->existingRaz1();
    if (!resolution || !legacy || player->mainMovieUrl().empty())
        return;
    SecurityContextTable& table = player->security().contexts();
    for (uint32_t i = 0; i < table.realmCount(); ++i) {
        SecurityRealm* realm = table.realmAt(i);
        auto* global = realm && realm->isMainMovieRealm() ? static_cast<Raz1Object*>(realm->raz1Global()) : nullptr;
        if (!global)
            continue;
        SecurityContextScope scope(player, table.rootContextOfRealm(realm));
        Raz1Value system, capabilities;
        if (!legacy->getMemberByName(global, "System", &system, 0, nullptr) || !system.isObject() ||
            !legacy->getMemberByName(legacy->toObject(system), "capabilities", &capabilities, 0, nullptr) ||
            !capabilities.isObject())
            continue;
        legacy->toObject(capabilities)->setMemberByName("screenResolutionX", Raz1Value::fromSmallInt(resolution[0]), 0);
        legacy->toObject(capabilities)->setMemberByName("screenResolutionY", Raz1Value::fromSmallInt(resolution[1]), 0);
    }
}

const FloorHookProvider provideLegacyScreenResolution(legacyScreenResolutionChanged, &setLegacyScreenResolution);

}  // namespace

}  // namespace tuvo
