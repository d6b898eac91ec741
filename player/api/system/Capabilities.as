// Capabilities: what the player and the device can do. Every getter reads
// the member of its name from the legacy System.capabilities object of
// the caller's realm, so that both script generations see the same
// values; a missing or mistyped member reads false, null or 0.
package zarvel.system {
    [native(cls="CapabilitiesClass", methods="auto")]
    public final class Capabilities {
        public static function get avHardwareDisable():Boolean { return getBooleanCapability("avHardwareDisable"); }
        public static function get cpuAddressSize():Number { return getNumberCapability("cpuAddressSize"); }
        public static function get cpuArchitecture():String { return getStringCapability("cpuArchitecture"); }
        public static function get hasAccessibility():Boolean { return getBooleanCapability("hasAccessibility"); }
        public static function get hasAudio():Boolean { return getBooleanCapability("hasAudio"); }
        public static function get hasAudioEncoder():Boolean { return getBooleanCapability("hasAudioEncoder"); }
        public static function get hasEmbeddedVideo():Boolean { return getBooleanCapability("hasEmbeddedVideo"); }
        public static function get hasIME():Boolean { return getBooleanCapability("hasIME"); }
        public static function get hasMP3():Boolean { return getBooleanCapability("hasMP3"); }
        public static function hasMultiChannelAudio(type:String):Boolean { return false; }
        public static function get hasPrinting():Boolean { return getBooleanCapability("hasPrinting"); }
        public static function get hasScreenBroadcast():Boolean { return getBooleanCapability("hasScreenBroadcast"); }
        public static function get hasScreenPlayback():Boolean { return getBooleanCapability("hasScreenPlayback"); }
        public static function get hasStreamingAudio():Boolean { return getBooleanCapability("hasStreamingAudio"); }
        public static function get hasStreamingVideo():Boolean { return getBooleanCapability("hasStreamingVideo"); }
        public static function get hasTLS():Boolean { return getBooleanCapability("hasTLS"); }
        public static function get hasVideoEncoder():Boolean { return getBooleanCapability("hasVideoEncoder"); }
        public static function get isDebugger():Boolean { return getBooleanCapability("isDebugger"); }
        public static function get isEmbeddedInLantor():Boolean { return getBooleanCapability("isEmbeddedInLantor"); }
        public static function get language():String { return getStringCapability("language"); }
        public static function get languages():Array { return getLanguagesCapability("languages"); }
        public static function get localFileReadDisable():Boolean {
            return getBooleanCapability("localFileReadDisable");
        }
        public static function get manufacturer():String { return getStringCapability("manufacturer"); }
        public static function get maxLevelIDC():String { return getStringCapability("maxLevelIDC"); }
        public static function get os():String { return getStringCapability("os"); }
        public static function get pixelAspectRatio():Number { return getNumberCapability("pixelAspectRatio"); }
        public static function get playerType():String { return getStringCapability("playerType"); }
        public static function get screenColor():String { return getStringCapability("screenColor"); }
        public static function get screenDPI():Number { return getNumberCapability("screenDPI"); }
        public static function get screenResolutionX():Number { return getNumberCapability("screenResolutionX"); }
        public static function get screenResolutionY():Number { return getNumberCapability("screenResolutionY"); }
        public static function get serverString():String { return getStringCapability("serverString"); }
        public static function get supports32BitProcesses():Boolean {
            return getBooleanCapability("supports32BitProcesses");
        }
        public static function get supports64BitProcesses():Boolean {
            return getBooleanCapability("supports64BitProcesses");
        }
        // "finger", "stylus" or "none", as the player's touch screen is.
        public static native function get touchscreenType():String;
        public static function get version():String { return getStringCapability("version"); }
        public static function get _internal():uint { return uint(getNumberCapability("_internal")); }

        // The readers: the legacy member of the name as a Boolean (true only
        // for the legacy true), a String (null for anything else), a Number
        // (0 for anything else), or an Array of the strings of a legacy
        // Array (null for anything else).
        private static native function getBooleanCapability(name:String):Boolean;
        private static native function getStringCapability(name:String):String;
        private static native function getNumberCapability(name:String):Number;
        private static native function getLanguagesCapability(name:String):Array;
    }
}
