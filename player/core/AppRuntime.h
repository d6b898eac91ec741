// AppRuntime: the application host, one per process. It owns the collector
// of the runtime's heap, launches the player with its VM core, holds the
// application-wide script objects (the root top level, the security
// contexts) and answers the shell's requests (the movie's SWF version, the
// application's security context and identity).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/base/FloorHook.h"
#include "player/base/ZarvelString.h"
#include "player/core/PlatformApplication.h"
#include "vm/core/ScriptValue.h"

namespace tuvo {

class CorePlayer;
class GC;
class HeapClient;
class PlayerTopScope;
class PlayerVMCore;
class RootRegion;
class SecurityContext;
class String;
class SwfMovie;

// The fixed URL of the runtime's own content (no loaded content can come
// from it: the .invalid domain never resolves).
constexpr const char* kRuntimeRootUrl = "http://runtime.tuvo.invalid/";
constexpr const char* kRuntimeVersion = "51.1.3.1";

class AppRuntime {
public:
    // The host, made on first request (also after a teardown).
    static AppRuntime* instance();
    // Tears the host down now (the process exit does it otherwise).
    static void destroyInstance();
    static bool launched();

    // Creates the platform application and its player inside a heap entry,
    // then launches the player. False when the heap refused the entry or
    // the launch aborted.
    virtual bool launch(const LaunchOptions& options);
    // The start hook: nothing in this host (runs in the launch's catch
    // frame).
    virtual void startHook(DebuggerMode debugger, bool debugBuiltin) {
        (void)debugger;
        (void)debugBuiltin;
    }
    virtual ~AppRuntime();

    GC* collector() const { return gc_; }
    PlatformApplication* platformApplication() const { return platform_.get(); }
    CorePlayer* player() const;
    PlayerVMCore* vmCore() const { return vmCore_; }
    PlayerTopScope* toplevel() const { return toplevel_; }
    SecurityContext* runtimeSecurityContext() const { return runtimeContext_; }
    SecurityContext* movieSecurityContext() const { return movieContext_; }
    SwfMovie* rootMovie() const { return rootMovie_; }
    int32_t swfVersion() const { return swfVersion_; }
    void setSwfVersion(int32_t v) { swfVersion_ = v; }
    void setAllowNewerSwf(bool on) { allowNewerSwf_ = on; }
    DebuggerMode debuggerMode() const { return debugger_; }
    const ZarvelString& applicationDirectory() const { return appDirectory_; }
    const std::string& contentPath() const { return contentPath_; }
    const std::string& applicationName() const { return applicationName_; }
    // The namespace URI of the application's descriptor (empty: none).
    const std::string& descriptorNamespace() const { return descriptorNamespace_; }
    // The text that names this application to servers and stores (the
    // descriptor's id): stable across runs of one application.
    const std::string& applicationIdentity() const { return applicationIdentity_; }

    // The SWF version of an app: URL's file (its signature and version
    // byte); false for other URLs, short files and other signatures.
    bool readMovieSwfVersion(const char* url, int32_t* versionOut);
    // Stores the requested API level and lowers the player's to what the
    // movie's version allows; false when the movie is newer than allowed.
    bool limitSwfVersion(const char* url, int32_t apiLevel);
    static int32_t apiLevelForSwfVersion(int32_t swfVersion);
    // The API level an application descriptor's namespace version names
    // ("23.0" gives 57, "51.1" 81): the level of the SWF version eleven
    // above its major number; what names no version gives the newest.
    static int32_t apiLevelForNamespaceVersion(const std::string& version);
    // The security context of the main movie's URL; its realm gets the
    // root top level.
    SecurityContext* createMovieSecurityContext(const char* url);
    // Sets the application and publisher ids on the VM core.
    void setApplicationIdentity(const char* applicationId, const char* publisherId);
    // A zarvel.filesystem File of the path, made in the root top level.
    ScriptValue newFile(String* path);
    // A zarvel.events InvokeEvent (type, bubbles, cancelable, the current
    // directory as a File or null, the arguments as an Array or null, the
    // reason), made in the root top level.
    ScriptValue newInvokeEvent(String* type, bool bubbles, bool cancelable, ScriptValue currentDirectory,
                               ScriptValue arguments, String* reason);

    // Runs a compiled (or plain) ABC block in the main movie's context (or
    // the runtime's before one exists), as the player runs content blocks.
    bool runBlock(struct aotInfoRecord* record, uint64_t* thrown = nullptr);

protected:
    AppRuntime();

private:
    bool launchPlayer(const LaunchOptions& options);
    void teardown();

    // The host's collector lives in the heap: the host is a client of the
    // heap until its collector is deleted (an aborted heap waits for it).
    std::unique_ptr<HeapClient> heapClient_;
    GC* gc_ = nullptr;
    std::unique_ptr<RootRegion> root_;
    std::unique_ptr<PlatformApplication> platform_;
    PlayerVMCore* vmCore_ = nullptr;
    PlayerTopScope* toplevel_ = nullptr;
    SecurityContext* runtimeContext_ = nullptr;
    SecurityContext* movieContext_ = nullptr;
    SwfMovie* rootMovie_ = nullptr;
    ZarvelString appDirectory_;
    std::string contentPath_;
    std::string applicationName_;
    std::string descriptorNamespace_;
    std::string applicationIdentity_;
    int32_t swfVersion_ = 0;
    bool allowNewerSwf_ = false;
    DebuggerMode debugger_ = DebuggerMode::Off;
};

// The root movie of a player: made by the movie subsystem (set by
// player/movie; unset, launch goes on without one).
inline FloorHook<SwfMovie*(CorePlayer*)> createRootMovie;
// Starts a movie's bytes (read from url) as the player's root movie: the
// frame rate, the stage and the content the frame loop plays; false with
// the reason (set by player/stage).
inline FloorHook<bool(CorePlayer*, const uint8_t*, size_t, const char*, std::string*)> loadRootMovieBytes;
// Makes the core's NativeApplication in its root top level with the
// launch's identity (set by player/api/desktop; unset, the core has none).
class ApplicationObject;
inline FloorHook<ApplicationObject*(PlayerVMCore*, PlayerTopScope*, const LaunchOptions&)> startNativeApplication;
// Makes the application's first NativeWindow over the platform's window
// (set by player/api/desktop the same way).
class WindowObject;
inline FloorHook<WindowObject*(PlayerVMCore*, PlayerTopScope*, const LaunchOptions&)> startInitialWindow;
// Gives the launched core its application security host (set by
// player/security; unset, the core has none).
inline FloorHook<void(PlayerVMCore*)> installApplicationSecurityHost;
// A launch in debugger mode: the player's stored debugger settings take the
// launch's debug host and port (set by player/legacy, with the settings
// store; unset, the settings stay as stored).
inline FloorHook<void(CorePlayer*, const LaunchOptions&)> applyLaunchDebuggerSettings;

}  // namespace tuvo
