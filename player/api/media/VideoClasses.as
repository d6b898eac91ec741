// The script-only classes of the video interface: codec names, H.264
// profiles and levels, the settings a publishing stream encodes with, and
// the StageVideo availability and render status constants (StageVideo
// itself is in StageVideo.as).
package zarvel.media {

    public final class VideoCodec {
        public static const H264AVC:String = "H264Avc";
        public static const SORENSON:String = "Sorenson";
        public static const VP6:String = "VP6";
    }

    public final class H264Profile {
        public static const BASELINE:String = "baseline";
        public static const MAIN:String = "main";
    }

    public final class H264Level {
        public static const LEVEL_1:String = "1";
        public static const LEVEL_1B:String = "1b";
        public static const LEVEL_1_1:String = "1.1";
        public static const LEVEL_1_2:String = "1.2";
        public static const LEVEL_1_3:String = "1.3";
        public static const LEVEL_2:String = "2";
        public static const LEVEL_2_1:String = "2.1";
        public static const LEVEL_2_2:String = "2.2";
        public static const LEVEL_3:String = "3";
        public static const LEVEL_3_1:String = "3.1";
        public static const LEVEL_3_2:String = "3.2";
        public static const LEVEL_4:String = "4";
        public static const LEVEL_4_1:String = "4.1";
        public static const LEVEL_4_2:String = "4.2";
        public static const LEVEL_5:String = "5";
        public static const LEVEL_5_1:String = "5.1";
    }

    public final class StageVideoAvailability {
        public static const AVAILABLE:String = "available";
        public static const UNAVAILABLE:String = "unavailable";
    }

    public final class StageVideoAvailabilityReason {
        public static const NO_ERROR:String = "noError";
        public static const WMODE_INCOMPATIBLE:String = "wModeIncompatible";
        public static const USER_DISABLED:String = "userDisabled";
        public static const DRIVER_TOO_OLD:String = "driverTooOld";
        public static const UNAVAILABLE:String = "unavailable";
    }

    public final class VideoStatus {
        public static const UNAVAILABLE:String = "unavailable";
        public static const SOFTWARE:String = "software";
        public static const ACCELERATED:String = "accelerated";
    }

    // The settings a publishing stream's video encoder uses; -1 leaves a
    // setting to the encoder.
    public class VideoStreamSettings {
        protected var m_height:int;
        protected var m_width:int;
        protected var m_fps:Number;
        protected var m_bandwidth:int;
        protected var m_quality:int;
        protected var m_keyFrameInterval:int;

        public function VideoStreamSettings() {
            m_height = -1;
            m_width = -1;
            m_fps = -1;
            m_bandwidth = -1;
            m_quality = -1;
            m_keyFrameInterval = -1;
        }
        // Each side stays when it is -1 or positive, else becomes 1, and is
        // at most 1920; fps becomes 0 when it is NaN or negative other than
        // -1, and is at most 60.
        public function setMode(width:int, height:int, fps:Number):void {
            m_width = Math.min(width == -1 || width > 0 ? width : 1, 1920);
            m_height = Math.min(height == -1 || height > 0 ? height : 1, 1920);
            if (isNaN(fps) || (fps < 0 && fps != -1))
                fps = 0;
            m_fps = Math.min(fps, 60);
        }
        public function setQuality(bandwidth:int, quality:int):void {
            m_bandwidth = bandwidth < -1 ? 0 : bandwidth;
            m_quality = Math.min(quality < -1 ? 0 : quality, 100);
        }
        public function setKeyFrameInterval(keyFrameInterval:int):void {
            m_keyFrameInterval = Math.min(keyFrameInterval == -1 || keyFrameInterval > 0 ? keyFrameInterval : 1, 300);
        }
        public function get width():int { return m_width; }
        public function get height():int { return m_height; }
        public function get fps():Number { return m_fps; }
        public function get bandwidth():int { return m_bandwidth; }
        public function get quality():int { return m_quality; }
        public function get keyFrameInterval():int { return m_keyFrameInterval; }
        public function get codec():String { return VideoCodec.SORENSON; }
    }

    public class H264VideoStreamSettings extends VideoStreamSettings {
        private var m_profile:String;
        private var m_level:String;

        public function H264VideoStreamSettings() {
            super();
            m_profile = H264Profile.BASELINE;
            m_level = H264Level.LEVEL_2_1;
        }
        override public function get codec():String { return VideoCodec.H264AVC; }
        public function get profile():String { return m_profile; }
        public function get level():String { return m_level; }
        // The profile is compared lower-cased, the level exactly (but "1b"
        // in any case); both are kept as given.
        public function setProfileLevel(profile:String, level:String):void {
            // A null argument is the VM's null-reference error.
            var p:String = profile.toLowerCase();
            var l:String = level;
            if (p != H264Profile.BASELINE && p != H264Profile.MAIN)
                Error.throwError(ArgumentError, 2008, "profile");
            var levels:Array = [H264Level.LEVEL_1, H264Level.LEVEL_1_1, H264Level.LEVEL_1_2, H264Level.LEVEL_1_3,
                                H264Level.LEVEL_2, H264Level.LEVEL_2_1, H264Level.LEVEL_2_2, H264Level.LEVEL_3,
                                H264Level.LEVEL_3_1, H264Level.LEVEL_3_2, H264Level.LEVEL_4, H264Level.LEVEL_4_1,
                                H264Level.LEVEL_4_2, H264Level.LEVEL_5, H264Level.LEVEL_5_1];
            if (levels.indexOf(l) < 0 && l.toLowerCase() != H264Level.LEVEL_1B)
                Error.throwError(ArgumentError, 2008, "level");
            m_profile = profile;
            m_level = level;
        }
    }
}
