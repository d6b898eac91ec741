// CoreGlobals: what all players of the process share: the configuration
// settings, the background thread pool, the platform services, the category
// log files and the leak report. One instance lives inside the platform
// application object; players and the player entry acquire and release it:
// the first acquisition builds everything (and reads the configuration
// files), the last release tears it down, and a later acquisition builds
// again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/linux/shell/PlatformCriticalSection.h"
#include "player/base/FloorHook.h"
#include "player/base/ZarvelString.h"
#include "player/core/CoreSettings.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

class BackgroundThreadPool;
class PlatformFileSystem;
class PlayerObjectRegistry;
class CoreGlobals;
class SoundMixerCore;
class SecurityContext;

// Destroys the process's mixer: its channels stopped, its output closed
// (set by player/sound).
inline FloorHook<void(SoundMixerCore*)> destroyAudioOutput;
struct SoundMixerDeleter {
    void operator()(SoundMixerCore* mixer) const {
        if (mixer && destroyAudioOutput)
            destroyAudioOutput(mixer);
    }
};
// Makes the process's mixer and audio output (the platform's: a clocked
// output in the headless shell, the audio device on the desktop).
using AudioOutputFactory = std::function<SoundMixerCore*(CoreGlobals*)>;

// The category log files; bit n of the category mask enables category n.
enum LogCategory : int32_t {
    kLogPlayerStats = 0,
    kLogExtVideo = 1,
    kLogPlayerLifeEvents = 2,
    kLogPlayerInstanceManagement = 3,
    kLogGpuStats = 4,
    kLogMemoryStats = 5,
    kLogInstaback = 8,
};

// Whether the globals own the process heap (the stage view's globals do;
// the platform application's share the host's).
enum class HeapOwnership { Shared, Own };
// The debugger mode handed to the application host's launch.
enum class DebuggerMode { Off, On };

class HeapClient;

class CoreGlobals {
public:
    // fileService: the platform's file service for the configuration files
    // and the logs (the globals do not own it).
    CoreGlobals(PlatformFileSystem* fileService, DebuggerMode debugger, HeapOwnership heap);
    ~CoreGlobals();
    CoreGlobals(const CoreGlobals&) = delete;
    CoreGlobals& operator=(const CoreGlobals&) = delete;

    // The first acquisition builds (reading the configuration files), the
    // release that brings the count to 0 tears down.
    void acquire();
    void release();
    int32_t acquisitions() const { return count_; }
    bool built() const { return count_ > 0; }

    CoreSettings& settings() { return settings_; }
    const CoreSettings& settings() const { return settings_; }
    bool debuggerMode() const { return debugger_ == DebuggerMode::On; }
    bool ownsHeap() const { return heap_ == HeapOwnership::Own; }
    PlatformFileSystem* fileService() const { return fileService_; }
    BackgroundThreadPool* threadPool() const { return pool_.get(); }

    // The local-security setting of the sandbox decision (1 once built).
    LockableSetting& localSecuritySetting() { return localSecurity_; }
    // The settings-manager addresses: "https://" + host + "/vizidivuderi/"
    // and "https://" + host.
    const std::string& settingsContentBase() const { return settingsContentBase_; }
    const std::string& settingsWebBase() const { return settingsWebBase_; }
    // The configuration directory (the bundle) once the files were read.
    const ZarvelString& configDirectory() const { return configDirectory_; }

    // Trust lists (canonical paths): the system's and the user's
    // "trust.cfg", read with the configuration files (ConfigFiles.h).
    std::vector<std::string>& systemTrustList() { return systemTrust_; }
    std::vector<std::string>& userTrustList() { return userTrust_; }
    bool userTrustFlag() const { return userTrustFlag_; }
    bool trustSettingsConsulted() const { return trustConsulted_; }
    // 3 when the path of url lies in a trust list, else 0.
    int32_t localTrustLevel(const char* nativePath);
    bool isUserTrustEnabled();

    // Set by the heap's memory-status callback on the abort status.
    bool outOfMemory() const { return outOfMemory_; }
    uint32_t categoryMask() const { return categoryMask_; }
    // Lets standard error be written by reportError.
    bool standardErrorWritable = true;

    // Formats with the player's printf subset under the settings lock and
    // writes standard error.
    void reportError(const char* format, ...) __attribute__((format(printf, 2, 3)));


    // Tells the platform the idle mode (0 active, 1 first counters, 2
    // second); the platform does nothing with it here.
    int32_t updateIdleState();

    // The process's mixer and audio output, made on first use by the
    // factory the platform installed (null without one); it goes with the
    // globals' teardown.
    SoundMixerCore* audioOutput();
    SoundMixerCore* existingAudioOutput() const { return audioOutput_.get(); }
    void setAudioOutputFactory(AudioOutputFactory factory) { audioOutputFactory_ = std::move(factory); }

    // The locked registry of objects that live beside the players: made
    // when the globals are built, gone with their teardown (null between).
    PlayerObjectRegistry* objectRegistry() const { return objectRegistry_.get(); }

    PlatformCriticalSection& lock() { return *lock_; }
    PlatformCriticalSection& settingsLock() { return *settingsLock_; }
    // The spin lock of the thread pool's claims.
    SpinLock& poolLock() { return poolLock_; }

    // The leak report of the platform application's teardown: "Leaked bytes: "
    // and the count in "leaks.txt" of the log directory when EnableLeakFile
    // is set. Returns the bytes the heap still held (0 when the globals do
    // not own the heap).
    uint64_t writeLeakReport(uint64_t leakedBytes);

private:
    class MemoryCallback;
    void build();
    void tearDown();
    void setDefaults();

    PlatformFileSystem* fileService_;
    DebuggerMode debugger_;
    HeapOwnership heap_;
    int32_t count_ = 0;
    CoreSettings settings_;
    LockableSetting localSecurity_;
    std::string settingsContentBase_;
    std::string settingsWebBase_;
    ZarvelString configDirectory_;
    std::vector<std::string> systemTrust_;
    std::vector<std::string> userTrust_;
    bool userTrustFlag_ = false;
    bool trustConsulted_ = false;
    bool outOfMemory_ = false;
    uint32_t categoryMask_ = 0;
    std::unique_ptr<BackgroundThreadPool> pool_;
    std::unique_ptr<PlayerObjectRegistry> objectRegistry_;
    AudioOutputFactory audioOutputFactory_;
    std::unique_ptr<SoundMixerCore, SoundMixerDeleter> audioOutput_;
    std::unique_ptr<MemoryCallback> memoryCallback_;
    std::unique_ptr<HeapClient> heapClient_;
    // Through pointers: a section's destructor may throw (it is an abort
    // unwind object), the globals' may not.
    std::unique_ptr<PlatformCriticalSection> lock_;
    std::unique_ptr<PlatformCriticalSection> settingsLock_;
    SpinLock poolLock_;
};

// The process-wide globals for code without a player at hand (set while a
// platform application's globals are built).
CoreGlobals* processGlobals();
void setProcessGlobals(CoreGlobals* globals);

// Appends a formatted line (C library formatter, at most 2047 bytes) to the
// category's log file when the category is on. Returns the category.
int32_t logCategoryMessage(int32_t category, const char* format, ...) __attribute__((format(printf, 2, 3)));

// SuppressDebuggerExceptionDialogs, or a debugger on the thread's core.
bool shouldSuppressErrorDialogs();

// Ends the text engine's session with the font engine when the globals go
// (set by player/text, TextEngineSession.h).
inline FloorHook<void(CoreGlobals*)> tearDownTextEngine;

}  // namespace tuvo
