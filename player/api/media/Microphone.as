// Microphone: one audio input as script sees it, over the player's
// CoreMicrophone and its device (natives in MicrophoneNatives.cpp). Most
// members need the microphone permission ("granted"); the events
// ("activity", "status", "sampleData") come from the player's tick.
// MicrophoneEnhancedOptions, MicrophoneEnhancedMode and SoundCodec are
// script only.
package zarvel.media {
    import zarvel.errors.IllegalOperationError;
    import zarvel.events.EventDispatcher;
    import zarvel.events.ErrorEvent;
    import zarvel.events.PermissionEvent;
    import zarvel.permissions.PermissionManager;

    [native(cls="MicrophoneClass", instance="MicrophoneObject", methods="auto")]
    public final class Microphone extends EventDispatcher {
        // The device settings readSetting and writeSetting reach.
        private static const GAIN:int = 0;
        private static const RATE:int = 1;
        private static const FRAMES_PER_PACKET:int = 2;
        private static const ENCODE_QUALITY:int = 3;
        private static const NOISE_SUPPRESSION:int = 4;
        private static const SILENCE_LEVEL:int = 5;
        private static const SILENCE_TIMEOUT:int = 6;
        private static const ACTIVITY_LEVEL:int = 7;
        private static const INDEX:int = 8;
        private static const ENABLE_VAD:int = 9;
        private static const ECHO_SUPPRESSION:int = 10;

        private static var s_permission:PermissionManager = null;
        private var m_permission:PermissionManager = null;

        public function Microphone() {
            if (!isSupported)
                throw new IllegalOperationError("Feature is not available at this time.", 2014);
            super();
        }

        // The statics below are answered by the class's helper
        // (MicrophoneClassHelper).
        public static native function get isSupported():Boolean;
        public static native function getMicrophone(index:int = -1):Microphone;
        public static native function getEnhancedMicrophone(index:int = -1):Microphone;
        public static native function get names():Array;
        public static native function get permissionStatus():String;
        public static function get permissionManager():PermissionManager {
            if (s_permission == null)
                s_permission = PermissionManager(makePermissionManager());
            return s_permission;
        }

        public function get gain():Number { requireMicrophoneAccess(); return readSetting(GAIN); }
        public function set gain(value:Number):void { requireMicrophoneAccess(); writeSetting(GAIN, value); }
        public function get rate():int { requireMicrophoneAccess(); return readSetting(RATE); }
        public function set rate(value:int):void { requireMicrophoneAccess(); writeSetting(RATE, value); }
        public function get codec():String { requireMicrophoneAccess(); return codecName(); }
        public function set codec(value:String):void {
            requireMicrophoneAccess();
            if (value == null)
                throw new TypeError("Parameter codecString must be non-null.", 2007);
            if (!setCodecName(value) && hasEventListener(ErrorEvent.ERROR))
                dispatchEvent(new ErrorEvent(ErrorEvent.ERROR, false, false, "The codec string was unknown."));
        }
        public function get framesPerPacket():int { requireMicrophoneAccess(); return readSetting(FRAMES_PER_PACKET); }
        public function set framesPerPacket(value:int):void { requireMicrophoneAccess(); writeSetting(FRAMES_PER_PACKET, value); }
        public function get encodeQuality():int { requireMicrophoneAccess(); return readSetting(ENCODE_QUALITY); }
        public function set encodeQuality(value:int):void { requireMicrophoneAccess(); writeSetting(ENCODE_QUALITY, value); }
        public function get noiseSuppressionLevel():int { requireMicrophoneAccess(); return readSetting(NOISE_SUPPRESSION); }
        public function set noiseSuppressionLevel(value:int):void { requireMicrophoneAccess(); writeSetting(NOISE_SUPPRESSION, value); }
        public function get enableVAD():Boolean { requireMicrophoneAccess(); return readSetting(ENABLE_VAD) == 1; }
        public function set enableVAD(value:Boolean):void { requireMicrophoneAccess(); writeSetting(ENABLE_VAD, value ? 1 : 0); }
        public native function setSilenceLevel(silenceLevel:Number, timeout:int = -1):void;
        public function get silenceLevel():Number { requireMicrophoneAccess(); return readSetting(SILENCE_LEVEL); }
        public function get silenceTimeout():int { requireMicrophoneAccess(); return readSetting(SILENCE_TIMEOUT); }
        public function setUseEchoSuppression(useEchoSuppression:Boolean):void {
            requireMicrophoneAccess();
            writeSetting(ECHO_SUPPRESSION, useEchoSuppression ? 1 : 0);
        }
        public function get useEchoSuppression():Boolean { requireMicrophoneAccess(); return readSetting(ECHO_SUPPRESSION) == 1; }
        public function get activityLevel():Number { requireMicrophoneAccess(); return readSetting(ACTIVITY_LEVEL); }
        // The user has no way to mute a microphone on this platform.
        public function get muted():Boolean { return false; }
        public function get index():int { requireMicrophoneAccess(); return readSetting(INDEX); }
        public native function get name():String;
        public function get soundTransform():SoundTransform { requireMicrophoneAccess(); return readTransform(); }
        public function set soundTransform(value:SoundTransform):void {
            requireMicrophoneAccess();
            if (value == null)
                throw new TypeError("Parameter sndTransform must be non-null.", 2007);
            writeTransform(value);
        }
        // The caller's root plays what the microphone captures (true), or
        // no longer (false).
        public function setLoopBack(state:Boolean = true):void { requireMicrophoneAccess(); loopBack(state); }
        public function get enhancedOptions():MicrophoneEnhancedOptions { requireMicrophoneAccess(); return null; }
        public function set enhancedOptions(value:MicrophoneEnhancedOptions):void {}

        // The answer comes as "permissionStatus" on this object.
        public function requestPermission():void {
            if (m_permission == null) {
                m_permission = permissionManager;
                m_permission.addEventListener(PermissionEvent.PERMISSION_STATUS, function(e:PermissionEvent):void {
                    if (hasEventListener(PermissionEvent.PERMISSION_STATUS))
                        dispatchEvent(new PermissionEvent(PermissionEvent.PERMISSION_STATUS, false, false, e.status));
                });
            }
            m_permission.requestPermission();
        }

        // PermissionError 3800 unless the microphone permission is granted.
        private static native function requireMicrophoneAccess():void;
        private static native function makePermissionManager():Object;
        private native function readSetting(which:int):Number;
        private native function writeSetting(which:int, value:Number):void;
        private native function codecName():String;
        private native function setCodecName(name:String):Boolean;
        private native function readTransform():SoundTransform;
        private native function writeTransform(value:SoundTransform):void;
        private native function loopBack(state:Boolean):void;
    }

    public final class MicrophoneEnhancedMode {
        public static const FULL_DUPLEX:String = "fullDuplex";
        public static const HALF_DUPLEX:String = "halfDuplex";
        public static const HEADSET:String = "headset";
        public static const SPEAKER_MUTE:String = "speakerMute";
        public static const OFF:String = "off";
    }

    public final class MicrophoneEnhancedOptions {
        private var m_mode:String = MicrophoneEnhancedMode.FULL_DUPLEX;
        private var m_echoPath:int = 128;
        private var m_nonLinearProcessing:Boolean = true;
        private var m_isVoiceDetected:int = -1;

        public function MicrophoneEnhancedOptions() {}

        public function get mode():String { return m_mode; }
        public function set mode(value:String):void {
            var modes:Array = [MicrophoneEnhancedMode.FULL_DUPLEX, MicrophoneEnhancedMode.HALF_DUPLEX,
                               MicrophoneEnhancedMode.HEADSET, MicrophoneEnhancedMode.SPEAKER_MUTE,
                               MicrophoneEnhancedMode.OFF];
            for (var i:int = 0; i < modes.length; ++i)
                if (value == modes[i]) {
                    m_mode = modes[i];
                    return;
                }
        }
        public function get echoPath():int { return m_echoPath; }
        public function set echoPath(value:int):void {
            if (value == 128 || value == 256)
                m_echoPath = value;
        }
        public function get nonLinearProcessing():Boolean { return m_nonLinearProcessing; }
        public function set nonLinearProcessing(value:Boolean):void { m_nonLinearProcessing = value; }
        public function get isVoiceDetected():int { return m_isVoiceDetected; }
        public function set isVoiceDetected(value:int):void { m_isVoiceDetected = value; }
        public function get autoGain():Boolean { return false; }
        public function set autoGain(value:Boolean):void {}
    }

    public final class SoundCodec {
        public static const NELLYMOSER:String = "NellyMoser";
        public static const SPEEX:String = "Speex";
        public static const PCMA:String = "pcma";
        public static const PCMU:String = "pcmu";
    }
}
