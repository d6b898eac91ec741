/*
 * Keeps the microphones one player's scripts obtained and hands them out by device and context, or
 * later by serial. Each tick settles the devices, dispatches what they captured, then unlists and
 * deletes the microphones marked unavailable. Marking and deleting are kept apart:
 * markAllUnavailable() just sets the state, and tick() does the removal. Every list also enters a
 * process-wide list under its own lock, which is taken before a list's lock_ when both are needed.
 */
#include "player/api/media/MicrophoneList.h"

#include <algorithm>

#include "platform/linux/port/PlatformClock.h"
#include "player/api/media/CameraList.h"
#include "player/api/media/CoreMicrophone.h"
#include "player/base/CStringHelpers.h"
#include "player/base/FloorHook.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerStateTable.h"
#include "player/core/PlayerSteps.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/SettingsStore.h"
#include "player/sound/MicrophoneDevice.h"
#include "player/sound/MicrophoneDeviceRegistry.h"
#include "player/sound/MicrophoneState.h"

namespace tuvo {

namespace {

PlayerStateTable<MicrophoneList>& microphoneLists() { return PlayerStateTable<MicrophoneList>::instance(); }

// The lists of every player of the process, for the voice-processing
// switch (MicrophoneState), which makes them all unavailable.
std::mutex& allLock() {
    // Allocated once and never deleted, so a list destroyed during process exit can still lock it.
    static auto* lock = new std::mutex();
    return *lock;
}

std::vector<MicrophoneList*>& allLists() {
    static auto* all = new std::vector<MicrophoneList*>();
    return *all;
}

}  // namespace

MicrophoneList::MicrophoneList(CorePlayer* player) : player_(player) {
    if (FrameLoop* loop = player->frameLoop())
        loop->addService(this);
    std::lock_guard<std::mutex> hold(allLock());
    allLists().push_back(this);
}

MicrophoneList::~MicrophoneList() {
    {
        // markMicrophonesUnavailable() holds this lock for its whole walk, so once the erase is
        // done no walk can still reach this list, and its microphones can be deleted.
        std::lock_guard<std::mutex> hold(allLock());
        std::erase(allLists(), this);
    }
    clear();
    if (FrameLoop* loop = player_->frameLoop())
        loop->removeService(this);
}

// The stored name is compared with the enumerator's names in order, so of two inputs with the same
// name the lower index wins. A missing, empty or unmatched name falls through to the platform's
// default.
int32_t MicrophoneList::defaultIndex() {
    MicrophoneEnumerator& e = MicrophoneDeviceRegistry::instance().enumerator();
    OwnedCString wanted(player_->raz1()->settingsStore()->getString("defaultmicrophone"));
    if (wanted && wanted.get()[0] != 0) {
        int32_t count = e.count();
        for (int32_t i = 0; i < count; ++i)
            if (e.name(i) == wanted.get())
                return i;
    }
    return e.defaultIndex();
}

CoreMicrophone* MicrophoneList::getCoreMicrophone(int32_t index, SecurityContext* context) {
    // Remembered before the index is replaced, as it is part of the match below. With default
    // device 2, a request for -1 and one for 2 yield two microphones on the same device.
    bool asDefault = index == -1;
    if (asDefault)
        index = defaultIndex();
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (CoreMicrophone* m : microphones_)
            if (m->device()->index() == index && m->isDefault() == asDefault && !m->unavailable() &&
                m->context() == context)
                return m;
    }
    MicrophoneDeviceRegistry& registry = MicrophoneDeviceRegistry::instance();
    // Also catches a negative index that defaultIndex() may have answered, and explicit ones such
    // as -5.
    if (index < 0 || index >= registry.enumerator().count())
        return nullptr;
    // A device made now starts with the stored gain and echo suppression.
    SettingsStore* settings = player_->raz1()->settingsStore();
    MicrophoneDevice* device = registry.getOrCreate(index, settings->getInt("gain"), settings->getBool("echosuppression"));
    if (!device)
        return nullptr;
    std::lock_guard<std::mutex> hold(lock_);
    // Serials count up from 1 and are not reused, so 0 can mean "none" and an old serial can't
    // find a newer microphone.
    auto* made = new CoreMicrophone(player_, device, asDefault, context, nextSerial_++);
    microphones_.insert(microphones_.begin(), made);
    return made;
}

CoreMicrophone* MicrophoneList::find(uint64_t serial) const {
    std::lock_guard<std::mutex> hold(lock_);
    for (CoreMicrophone* m : microphones_)
        if (m->serial() == serial)
            return m;
    return nullptr;
}

int32_t MicrophoneList::refreshDevices() {
    MicrophoneDeviceRegistry::instance().refresh();
    return MicrophoneDeviceRegistry::instance().enumerator().count();
}

std::vector<std::string> MicrophoneList::names() {
    int32_t count = refreshDevices();
    MicrophoneEnumerator& e = MicrophoneDeviceRegistry::instance().enumerator();
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i)
        out.push_back(e.name(i));
    return out;
}

// Here -1 asks the enumerator directly, so the stored "defaultmicrophone" setting plays no part,
// unlike in defaultIndex(). An index out of range gives an empty string.
std::string MicrophoneList::deviceName(int32_t index) {
    MicrophoneEnumerator& e = MicrophoneDeviceRegistry::instance().enumerator();
    if (index == -1)
        index = e.defaultIndex();
    return index >= 0 && index < e.count() ? e.name(index) : std::string();
}

uint64_t MicrophoneList::loopBackSource(const void* root) const {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = loopBackSources_.find(root);
    return it == loopBackSources_.end() ? 0 : it->second;
}

void MicrophoneList::setLoopBackSource(const void* root, uint64_t serial) {
    std::lock_guard<std::mutex> hold(lock_);
    // Zero removes the entry instead of storing it. Entries are not removed when their microphone
    // is deleted; a lookup through find() then gives null.
    if (serial == 0)
        loopBackSources_.erase(root);
    else
        loopBackSources_[root] = serial;
}

void MicrophoneList::markAllUnavailable() {
    std::lock_guard<std::mutex> hold(lock_);
    for (CoreMicrophone* m : microphones_) {
        if (m->unavailable())
            continue;
        // Runs with lock_ held, and std::mutex is not recursive: nothing called from here may come
        // back into a method of this list that locks. Microphones already marked were skipped, so
        // they don't send a second empty packet.
        m->sendEmpty();
        m->markUnavailable();
    }
}

void MicrophoneList::clear() {
    std::vector<CoreMicrophone*> gone;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Swapped out under the lock and deleted after it, so a destructor that calls back into
        // the list neither deadlocks nor finds a half-deleted entry.
        gone.swap(microphones_);
    }
    for (CoreMicrophone* m : gone)
        delete m;
}

void MicrophoneList::tick() {
    std::vector<CoreMicrophone*> snapshot;
    {
        std::lock_guard<std::mutex> hold(lock_);
        snapshot = microphones_;
    }
    uint64_t now = platformClock()->monotonicMillis();
    for (CoreMicrophone* m : snapshot)
        m->device()->settle(now);
    // A handler may obtain microphones or make them unavailable: each
    // dispatches only while it is still listed.
    for (CoreMicrophone* m : snapshot) {
        if (find(m->serial()) != m)
            continue;
        m->dispatchActivity();
        if (find(m->serial()) == m)
            m->dispatchSampleData();
    }
    std::vector<CoreMicrophone*> gone;
    {
        // Collecting and erasing share one hold of the lock. markAllUnavailable() takes the same
        // lock, so it can't mark a microphone between the two passes, which would erase it without
        // deleting it.
        std::lock_guard<std::mutex> hold(lock_);
        for (CoreMicrophone* m : microphones_)
            if (m->unavailable())
                gone.push_back(m);
        std::erase_if(microphones_, [](CoreMicrophone* m) { return m->unavailable(); });
    }
    for (CoreMicrophone* m : gone)
        delete m;
}

void markMicrophonesUnavailable() {
    std::lock_guard<std::mutex> hold(allLock());
    for (MicrophoneList* list : allLists())
        list->markAllUnavailable();
}

MicrophoneList& microphoneListOf(CorePlayer* player) {
    return microphoneLists().of(player, [](CorePlayer* p) { return std::make_unique<MicrophoneList>(p); });
}

void forgetCaptureDevices(CorePlayer* player) {
    microphoneLists().take(player).reset();
    forgetCameras(player);
}

namespace {

const PlayerStepRegistration forgetCaptureDevicesStep(PlayerMoment::ReleaseBeforeVM, 20, &forgetCaptureDevices);

}  // namespace

namespace {

const FloorHookProvider provideMarkMicrophonesUnavailable(markAllMicrophonesUnavailable, &markMicrophonesUnavailable);

}  // namespace

}  // namespace tuvo
