#include "player/core/PlayerStrings.h"

namespace tuvo {

// The interned player strings by index: event types and enumeration values
// that the player's natives name by number. Equal texts intern to one
// string ("unknown" at 85, 124, 500 and 561, for instance).
const char* const kPlayerStringTexts[kPlayerStringCount] = {
    "", "activate", "activity", "netStreamCreate", "mediaTypeData", "handler", "args", "added",  // 0..7
    "addedToStage", "browserZoomChange", "cancel", "change", "click", "rightClick", "middleClick", "close",  // 8..15
    "closing", "complete", "connect", "data", "deactivate", "doubleClick", "enterFrame", "exitFrame",  // 16..23
    "error", "focusIn", "focusOut", "frameConstructed", "frameLabel", "id3", "imeComposition", "imeStartComposition",  // 24..31
    "init", "ioError", "uncaughtError", "html", "keyDown", "keyFocusChange", "keyUp", "link",  // 32..39
    "menuItemSelect", "menuSelect", "mouseDown", "mouseFocusChange", "mouseLeave", "mouseMove", "mouseOut", "mouseOver",  // 40..47
    "mouseUp", "rightMouseDown", "rightMouseUp", "middleMouseDown", "middleMouseUp", "mouseWheel", "mouseWheelHorizontal", "contextMenu",  // 48..55
    "displaying", "preparing", "netStatus", "sync", "code", "level", "description", "stream",  // 56..63
    "details", "move", "moving", "resizing", "displayStateChange", "displayStateChanging", "standard", "alternate",  // 64..71
    "utility", "minimized", "maximized", "lightweight", "modal", "progress", "outputProgress", "orientationChanging",  // 72..79
    "orientationChange", "default", "upsideDown", "rotatedLeft", "rotatedRight", "unknown", "portrait", "landscape",  // 80..87
    "any", "standardInputProgress", "standardInputClose", "standardInputIoError", "standardOutputData", "standardErrorData", "removed", "removedFromStage",  // 88..95
    "render", "rendered", "auto", "cpu", "gpu", "direct", "resize", "rollOut",  // 96..103
    "rollOver", "releaseOutside", "scroll", "securityError", "select", "socketData", "soundComplete", "status",  // 104..111
    "tabChildrenChange", "tabEnabledChange", "tabIndexChange", "textInput", "timer", "proximityBegin", "proximityEnd", "proximityMove",  // 112..119
    "proximityOut", "proximityOver", "proximityRollOut", "proximityRollOver", "unknown", "pen", "eraser", "mouse",  // 120..127
    "touchBegin", "touchEnd", "touchMove", "touchOver", "touchOut", "touchRollOver", "touchRollOut", "touchTap",  // 128..135
    "gestureZoom", "gesturePan", "gestureRotate", "gestureTwoFingerTap", "gesturePressAndTap", "gestureSwipe", "gestureDirectionalTap", "keyboard",  // 136..143
    "mouse", "touch", "unload", "fullScreen", "fullScreenInteractiveAccepted", "uploadCompleteData", "isRelatedObjectInaccessible", "isMouseTargetInaccessible",  // 144..151
    "ideographicTop", "ideographicCenter", "ideographicBottom", "roman", "ascent", "descent", "useDominantBaseline", "any",  // 152..159
    "lining", "oldStyle", "proportional", "tabular", "space", "japanese", "prioritizeLeastAdjustment", "pushInKinsoku",  // 160..167
    "pushOutOnly", "minimum", "common", "uncommon", "exotic", "unjustified", "allButLast", "allIncludingLast",  // 168..175
    "allButMandatoryBreak", "rotate0", "rotate90", "rotate180", "rotate270", "title", "caps", "smallCaps",  // 176..183
    "uppercase", "lowercase", "capsAndSmallCaps", "valid", "possiblyInvalid", "invalid", "static", "zarvel",  // 184..191
    "generic", "postscript", "start", "begin", "update", "end", "decimal", "cut",  // 192..199
    "copy", "paste", "clear", "selectAll", "success", "emergency", "insufficientWidth", "arrow",  // 200..207
    "button", "hand", "ibeam", "embeddedCFF", "cff", "horizontalStem", "searchText", "applyNonLinearScaling",  // 208..215
    "renderAsEmbedded", "input", "dynamic", "left", "center", "right", "justify", "all",  // 216..223
    "none", "square", "round", "bevel", "miter", "pad", "reflect", "repeat",  // 224..231
    "linear", "radial", "linearRGB", "rgb", "evenOdd", "nonZero", "positive", "negative",  // 232..239
    "<", ">", "==", "!=", "<=", ">=", "opaque", "normal",  // 240..247
    "layer", "multiply", "screen", "lighten", "darken", "difference", "add", "subtract",  // 248..255
    "invert", "alpha", "erase", "overlay", "hardlight", "shader", "bevel", "glow",  // 256..263
    "inner", "outer", "full", "open", "*", "block", "inline", "name",  // 264..271
    "invoke", "text", "info", "clamp", "color", "wrap", "ignore", "networkError",  // 272..279
    "diskError", "verifyError", "bold", "italic", "boldItalic", "on", "off", "default",  // 280..287
    "normal", "pixel", "subpixel", "crt", "lcd", "advanced", "light", "horizontal",  // 288..295
    "vertical", "httpStatus", "writeExternal", "readExternal", "asyncError", "post", "POST", "get",  // 296..303
    "GET", "checkPolicyFile", "bufferTime", "auto", "always", "never", "filter", "Transient",  // 304..311
    "device", "embedded", "regular", "bold", "italic", "boldItalic", "save", "zoom",  // 312..319
    "quality", "play", "loop", "rewind", "forwardAndBack", "print", "float", "float2",  // 320..327
    "float3", "float4", "int", "int2", "int3", "int4", "bool", "bool2",  // 328..335
    "bool3", "bool4", "matrix2x2", "matrix3x3", "matrix4x4", "full", "fast", "eulerAngles",  // 336..343
    "axisAngle", "quaternion", "sampleData", "deviceAdded", "deviceRemoved", "deviceUnusable", "allComplete", "zlib",  // 344..351
    "deflate", "unsupportedError", "noError", "memoryAllocationError", "illegalArgumentError", "bufferOverflowError", "invalidAttrValue", "numberOverflowError",  // 352..359
    "invalidCharFound", "truncatedCharFound", "errorCodeUnknown", "indexOutOfBoundsError", "platformAPIFailed", "unexpectedToken", "patternSyntaxError", "parseError",  // 360..367
    "usingFallbackWarning", "usingDefaultWarning", "sorting", "matching", "long", "medium", "short", "custom",  // 368..375
    "longAbbreviation", "shortAbbreviation", "standalone", "format", "NaN", "LocalPublisher", "informational", "critical",  // 376..383
    "httpResponseStatus", "exiting", "resetBegin", "resetSeek", "endSequence", "locationChange", "locationChanging", "top",  // 384..391
    "bottom", "video", "onDemand", "onLoad", "stageVideoAvailability", "unavailable", "available", "renderState",  // 392..399
    "software", "accelerated", "BT.601", "BT.709", "SMP240M", "USFCC", "RGB", "noError",  // 400..407
    "wModeIncompatible", "userDisabled", "oldDriver", "contentTriggered", "userTriggered", "softKeyboardActivate", "softKeyboardActivating", "softKeyboardDeactivate",  // 408..415
    "textInteractionModeChange", "normal", "selection", "fragment", "vertex", "source operand 1", "source operand 2", "destination operand",  // 416..423
    "disabled", "float1", "float2", "float3", "float4", "rgba", "bytes4", "zero",  // 424..431
    "one", "sourceColor", "sourceAlpha", "oneMinusSourceAlpha", "oneMinusSourceColor", "destinationColor", "destinationAlpha", "oneMinusDestinationAlpha",  // 432..439
    "oneMinusDestinationColor", "bgra", "compressed", "compressedAlpha", "bgrPacked565", "bgraPacked4444", "staticDraw", "dynamicDraw",  // 440..447
    "baselineConstrained", "baseline", "baselineExtended", "standard", "standardConstrained", "standardExtended", "enhanced", "rgbaHalfFloat",  // 448..455
    "rgFloat", "rgbaFloat", "rFloat", "rgHalfFloat", "r", "bgraSRGB", "compressedSRGB", "compressedAlphaSRGB",  // 456..463
    "compressedYCoCgAlpha", "compressedYCoCgAlphaSRGB", "frontAndBack", "always", "never", "less", "lessEqual", "equal",  // 464..471
    "greaterEqual", "greater", "notEqual", "keep", "incrementSaturate", "decrementSaturate", "invert", "incrementWrap",  // 472..479
    "decrementWrap", "set", "textureReady", "repeat", "clamp", "clamp_u_repeat_v", "repeat_u_clamp_v", "nearest",  // 480..487
    "linear", "anisotropic2x", "anisotropic4x", "anisotropic8x", "anisotropic16x", "mipnone", "mipnearest", "miplinear",  // 488..495
    "wireframe", "solid", "front", "back", "unknown", "4:4:4", "4:2:2", "4:2:0",  // 496..503
    "throttle", "pause", "resume", "ambient", "media", "voice", "punctuation", "url",  // 504..511
    "number", "contact", "email", "phone", "decimalpad", "sentence", "word", "go",  // 512..519
    "done", "next", "search", "videoFrame", "low", "high", "best", "8x8",  // 520..527
    "16x16", "8x8linear", "16x16linear", "alert", "badge", "sound", "notification", "token",  // 528..535
    "suspend", "workerState", "channelMessage", "channelState", "HLS", "avStatus", "avPlayState", "avManifestLoad",  // 536..543
    "avLoadInfo", "avStreamSwitch", "avDictionaryData", "audio", "aggressive", "moderate", "conservative", "manual",  // 544..551
    "audiopid", "audiodescription", "audiolanguage", "videodescription", "datadescription", "DASH", "avPauseAtPeriodEnd", "avHttpResponseStatus",  // 552..559
    "ISOBMFF", "unknown", "granted", "onlyWhenInUse", "denied", "permissionStatus", "camera", "microphone",  // 560..567
    "vSyncStateChangeAvailability", "locationAccuracyBestForNavigation", "locationAccuracyBest", "locationAccuracyNearestTenMeters", "locationAccuracyHundredMeters", "locationAccuracyKilometer", "locationAccuracyThreeKilometers", "webMessage",  // 568..575
};

}  // namespace tuvo
