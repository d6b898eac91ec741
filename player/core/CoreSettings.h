// The settings the configuration files (kv.cfg, kvs.cfg, oem.cfg) set, with
// their defaults. CoreGlobals holds one; the files are read once, at the
// first acquisition of the globals, and the settings do not change after
// (ScreenDPI excepted, through the device services).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

// A setting that records its use and can be locked: the local-security
// setting of the sandbox decision.
struct LockableSetting {
    uint8_t value = 0;
    bool used = false;
    bool locked = false;
    void set(uint8_t v) {
        used = true;
        if (!locked)
            value = v;
    }
};

struct CoreSettings {
    // ---- kv.cfg (read only in debugger mode) ----
    bool policyFileLog = false;
    bool policyFileLogAppend = false;
    bool errorReportingEnable = false;
    bool securityDialogReportingEnable = false;
    bool traceOutputFileEnable = false;
    std::string traceOutputFileName;  // empty: "zarvellog.txt"
    bool traceOutputBuffered = false;
    int32_t maxWarnings = 100;
    int32_t as3Trace = 0;
    bool gcStats = false;
    bool as3Sampling = true;
    bool as3AutoStartSampling = false;
    bool as3AllocationTracking = false;
    bool enableIncrementalValidation = false;
    bool incrementalGC = true;        // DisableIncrementalGC, inverted
    bool deferredRefCounting = true;  // DisableDRC, inverted
    bool enableLeakFile = false;
    int32_t useBrokerProcess = 0;
    bool disableMulticoreRenderer = false;
    std::vector<std::string> preloadSwf;  // newest first (PreloadSwf and PreloadRobotSwf)
    bool suppressDebuggerExceptionDialogs = false;
    bool showFontFallbackEnable = false;
    int32_t showFontFallbackColor = 0xff0000;

    // ---- oem.cfg ----
    int32_t screenDpi = 72;
    uint32_t heapSoftLimitPages = 0;  // 0: the heap's own
    uint32_t heapHardLimitPages = 0;
    int32_t assetCacheSize = 0;
    bool assetCacheSizeSet = false;
    bool adaptRateEnable = false;
    int32_t adaptRateMinRender = 500;
    int32_t adaptRateTrigger = 200;
    int32_t adaptRateMax = 100;
    int32_t gpuMinSizePixels = 0;
    std::string fullScreenExitMessage;
    bool fullScreenExitMessageSet = false;

    // ---- kvs.cfg ----
    std::string settingsHost;  // empty: the build's default (kDefaultSettingsHost)
    bool avHardwareDisable = false;
    bool localFileReadDisable = false;
    std::vector<std::string> avHardwareEnabledDomain;
    bool rtmfpP2PDisable = false;
    std::string rtmfpTurnProxy;
    bool rtmfpTurnProxySet = false;
    bool rtmfpGroupsDisable = false;
    bool hlsSecurityRestrictionDisable = false;
    uint8_t muteAccelerometer = 255;  // 255: not configured
    bool disableSockets = false;
    std::vector<std::string> enableSocketsTo;
    bool fileUploadDisable = false;
    bool fileDownloadDisable = false;
    std::vector<std::string> fileUploadEnabledDomain;
    std::vector<std::string> fileDownloadEnabledDomain;
    bool autoUpdateDisable = false;
    bool autoUpdateEnableForPreRelease = false;
    bool autoUpdateEnableForInternalSAU = false;
    bool silentAutoUpdateServerDomain = false;
    int32_t autoUpdateInterval = -1;
    std::string autoUpdateVersionUrl;
    std::string productDisabled;  // comma-separated, lower-cased
    std::string productDownloadBaseUrl;
    int32_t localStorageLimit = 0;
    int32_t legacyDomainMatching = 0;  // 0 unset, 2 false, 3 true
    bool fullScreenDisable = false;
    bool fullScreenInteractiveDisable = false;
    bool overrideUserInvokedActions = false;
    bool enableInsecureActiveXMhtmlSupport = false;
    bool enableInsecureActiveXNavigateToURL = false;
    int32_t localFileLegacyAction = 0;  // 0 unset, 2 false, 3 true
    bool allowUserLocalTrust = true;
    bool convert8kAnd16kAudio = false;
    bool fullFramerateWhenInvisible = false;
    uint16_t cacheSizeBindings = 32;
    uint16_t cacheSizeMethods = 32;
    uint16_t cacheSizeMetadata = 1;
    int32_t thirdPartyStorage = 0;  // 0 unset, 1 true, 2 false
    int32_t scriptStuckTimeoutMs = 0;
    bool disableDeviceFontEnumeration = false;
    int32_t as3Jit = 0;  // "2" gives 1, "0" gives 2, others 0
    std::string gcOption;
    uint32_t as3Verbose = 0;
    int32_t timerJitterMicroseconds = 0;
    int32_t eventJitterMicroseconds = 0;
    std::vector<std::string> insecureJitterDisabledDomain;
    int32_t disableRaz1Loading = 0;  // 0 unset, 1 true, 2 false
    bool overrideGpuValidation = false;
    bool disableHardwareAcceleration = false;
    uint32_t enableFileLogging = 0;  // category mask, bit 8 always clear
    bool limitFramerate = true;
    int32_t networkRequestTimeoutMs = 0;
    bool disableHwVideoPlanes = false;
    bool enableSslV3 = false;
    // A PEM file of certificate authorities that TLS sockets and HTTPS
    // loads trust beside the system's store (an organisation's own
    // authority, a test's); empty: the system's store alone.
    std::string trustedCertificatesFile;
};

// The default settings host; a SettingsHost value must end with one of the
// two settings domains.
constexpr const char* kDefaultSettingsHost = "settings.tuvo-runtime.invalid";
constexpr const char* kSettingsDomains[2] = {".tuvo-runtime.invalid", ".tuvo-settings.invalid"};

}  // namespace tuvo
