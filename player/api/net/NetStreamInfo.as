// NetStreamInfo: a stream's statistics at the moment NetStream.info was
// read (bytes, bytes a second, seconds), its metadata and where it plays
// from. Made by the stream; a script only reads it.
package zarvel.net {
    public final class NetStreamInfo {
        private var m_currentBytesPerSecond:Number;
        private var m_byteCount:Number;
        private var m_maxBytesPerSecond:Number;
        private var m_audioBytesPerSecond:Number;
        private var m_audioByteCount:Number;
        private var m_videoBytesPerSecond:Number;
        private var m_videoByteCount:Number;
        private var m_dataBytesPerSecond:Number;
        private var m_dataByteCount:Number;
        private var m_playbackBytesPerSecond:Number;
        private var m_droppedFrames:Number;
        private var m_audioBufferByteLength:Number;
        private var m_videoBufferByteLength:Number;
        private var m_dataBufferByteLength:Number;
        private var m_audioBufferLength:Number;
        private var m_videoBufferLength:Number;
        private var m_dataBufferLength:Number;
        private var m_srtt:Number;
        private var m_audioLossRate:Number;
        private var m_videoLossRate:Number;
        private var m_metaData:Object;
        private var m_xmpData:Object;
        private var m_uri:String;
        private var m_resourceName:String;
        private var m_isLive:Boolean;

        public function NetStreamInfo(
                                      currentBytesPerSecond:Number,
                                      byteCount:Number,
                                      maxBytesPerSecond:Number,
                                      audioBytesPerSecond:Number,
                                      audioByteCount:Number,
                                      videoBytesPerSecond:Number,
                                      videoByteCount:Number,
                                      dataBytesPerSecond:Number,
                                      dataByteCount:Number,
                                      playbackBytesPerSecond:Number,
                                      droppedFrames:Number,
                                      audioBufferByteLength:Number,
                                      videoBufferByteLength:Number,
                                      dataBufferByteLength:Number,
                                      audioBufferLength:Number,
                                      videoBufferLength:Number,
                                      dataBufferLength:Number,
                                      srtt:Number,
                                      audioLossRate:Number,
                                      videoLossRate:Number,
                                      metaData:Object = null, xmpData:Object = null, uri:String = null,
                                      resourceName:String = null, isLive:Boolean = true) {
            m_currentBytesPerSecond = m_byteCount = m_maxBytesPerSecond = m_audioBytesPerSecond = m_audioByteCount = m_videoBytesPerSecond = m_videoByteCount = m_dataBytesPerSecond = m_dataByteCount = m_playbackBytesPerSecond = m_droppedFrames = m_audioBufferByteLength = m_videoBufferByteLength = m_dataBufferByteLength = m_audioBufferLength = m_videoBufferLength = m_dataBufferLength = m_srtt = m_audioLossRate = m_videoLossRate = NaN;
            super();
            m_currentBytesPerSecond = currentBytesPerSecond;
            m_byteCount = byteCount;
            m_maxBytesPerSecond = maxBytesPerSecond;
            m_audioBytesPerSecond = audioBytesPerSecond;
            m_audioByteCount = audioByteCount;
            m_videoBytesPerSecond = videoBytesPerSecond;
            m_videoByteCount = videoByteCount;
            m_dataBytesPerSecond = dataBytesPerSecond;
            m_dataByteCount = dataByteCount;
            m_playbackBytesPerSecond = playbackBytesPerSecond;
            m_droppedFrames = droppedFrames;
            m_audioBufferByteLength = audioBufferByteLength;
            m_videoBufferByteLength = videoBufferByteLength;
            m_dataBufferByteLength = dataBufferByteLength;
            m_audioBufferLength = audioBufferLength;
            m_videoBufferLength = videoBufferLength;
            m_dataBufferLength = dataBufferLength;
            m_srtt = srtt;
            m_audioLossRate = audioLossRate;
            m_videoLossRate = videoLossRate;
            m_metaData = metaData;
            m_xmpData = xmpData;
            m_uri = uri;
            m_resourceName = resourceName;
            m_isLive = isLive;
        }

        public function get currentBytesPerSecond():Number { return m_currentBytesPerSecond; }
        public function get byteCount():Number { return m_byteCount; }
        public function get maxBytesPerSecond():Number { return m_maxBytesPerSecond; }
        public function get audioBytesPerSecond():Number { return m_audioBytesPerSecond; }
        public function get audioByteCount():Number { return m_audioByteCount; }
        public function get videoBytesPerSecond():Number { return m_videoBytesPerSecond; }
        public function get videoByteCount():Number { return m_videoByteCount; }
        public function get dataBytesPerSecond():Number { return m_dataBytesPerSecond; }
        public function get dataByteCount():Number { return m_dataByteCount; }
        public function get playbackBytesPerSecond():Number { return m_playbackBytesPerSecond; }
        public function get droppedFrames():Number { return m_droppedFrames; }
        public function get audioBufferByteLength():Number { return m_audioBufferByteLength; }
        public function get videoBufferByteLength():Number { return m_videoBufferByteLength; }
        public function get dataBufferByteLength():Number { return m_dataBufferByteLength; }
        public function get audioBufferLength():Number { return m_audioBufferLength; }
        public function get videoBufferLength():Number { return m_videoBufferLength; }
        public function get dataBufferLength():Number { return m_dataBufferLength; }
        public function get SRTT():Number { return m_srtt; }
        public function get audioLossRate():Number { return m_audioLossRate; }
        public function get videoLossRate():Number { return m_videoLossRate; }
        public function get metaData():Object { return m_metaData; }
        public function get xmpData():Object { return m_xmpData; }
        public function get uri():String { return m_uri; }
        public function get resourceName():String { return m_resourceName; }
        public function get isLive():Boolean { return m_isLive; }

        // The buffer lengths in seconds come before those in bytes here.
        public function toString():String {
            return "currentBytesPerSecond=" + m_currentBytesPerSecond +
                " byteCount=" + m_byteCount +
                " maxBytesPerSecond=" + m_maxBytesPerSecond +
                " audioBytesPerSecond=" + m_audioBytesPerSecond +
                " audioByteCount=" + m_audioByteCount +
                " videoBytesPerSecond=" + m_videoBytesPerSecond +
                " videoByteCount=" + m_videoByteCount +
                " dataBytesPerSecond=" + m_dataBytesPerSecond +
                " dataByteCount=" + m_dataByteCount +
                " playbackBytesPerSecond=" + m_playbackBytesPerSecond +
                " droppedFrames=" + m_droppedFrames +
                " audioBufferLength=" + m_audioBufferLength +
                " videoBufferLength=" + m_videoBufferLength +
                " dataBufferLength=" + m_dataBufferLength +
                " audioBufferByteLength=" + m_audioBufferByteLength +
                " videoBufferByteLength=" + m_videoBufferByteLength +
                " dataBufferByteLength=" + m_dataBufferByteLength +
                " srtt=" + m_srtt +
                " audioLossRate=" + m_audioLossRate +
                " videoLossRate=" + m_videoLossRate +
                " metaData=" + m_metaData +
                " xmpData=" + m_xmpData +
                " uri=" + m_uri +
                " resourceName=" + m_resourceName +
                " isLive=" + m_isLive;
        }
    }
}
