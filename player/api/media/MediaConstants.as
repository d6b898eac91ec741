// The tags of an MP3 (Sound.id3 fills it: seven named properties and one
// more for each frame id), and the constants of playback modes and audio
// decoders.
package zarvel.media {
    public dynamic class ID3Info {
        public var songName:String;
        public var artist:String;
        public var album:String;
        public var year:String;
        public var comment:String;
        public var genre:String;
        public var track:String;
        public function ID3Info() {}
    }

    public final class AudioPlaybackMode {
        public static const AMBIENT:String = "ambient";
        public static const MEDIA:String = "media";
        public static const VOICE:String = "voice";
    }

    public final class AudioDecoder {
        public static const DOLBY_DIGITAL:String = "DolbyDigital";
        public static const DOLBY_DIGITAL_PLUS:String = "DolbyDigitalPlus";
        public static const DTS:String = "DTS";
        public static const DTS_EXPRESS:String = "DTSExpress";
        public static const DTS_HD_HIGH_RESOLUTION_AUDIO:String = "DTSHDHighResolutionAudio";
        public static const DTS_HD_MASTER_AUDIO:String = "DTSHDMasterAudio";
    }
}
