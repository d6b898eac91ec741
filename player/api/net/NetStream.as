// NetStream: one stream of sound, picture and data over a NetConnection.
// On the local connection (connect(null)) it plays a file or an http(s)
// URL as it downloads (play(url)), or the FLV bytes a script appends
// (play(null), then appendBytes). The commands (play, play2, seek, pause,
// resume, publish, close, send...) are the stream's own natives
// (NetStreamObject.cpp, NetStreamControl); the getters and setters of the
// engine go through the native command entry (invoke).
package zarvel.net {
    import zarvel.events.EventDispatcher;
    import zarvel.events.NetMonitorEvent;
    import zarvel.events.NetStatusEvent;
    import zarvel.media.Camera;
    import zarvel.media.Microphone;
    import zarvel.media.SoundTransform;
    import zarvel.media.VideoStreamSettings;
    import zarvel.utils.ByteArray;

    [native(cls="NetStreamClass", instance="NetStreamObject", methods="auto")]
    public class NetStream extends EventDispatcher {
        public static const DIRECT_CONNECTIONS:String = "directConnections";
        public static const CONNECT_TO_QUARN:String = "connectToQuarn";

        private static const kClose:uint = 0;
        private static const kAttachAudio:uint = 1;
        private static const kAttachVideo:uint = 2;
        private static const kSend:uint = 3;
        private static const kSetBufferTime:uint = 4;
        private static const kCall:uint = 202;
        private static const kGetTime:uint = 300;
        private static const kGetCurrentFps:uint = 301;
        private static const kGetBufferTime:uint = 302;
        private static const kGetBufferLength:uint = 303;
        private static const kGetLiveDelay:uint = 304;
        private static const kGetBytesLoaded:uint = 305;
        private static const kGetBytesTotal:uint = 306;
        private static const kGetTotalFrames:uint = 307;
        private static const kSetTotalFrames:uint = 308;
        private static const kGetVideoCodecID:uint = 311;
        private static const kSetVideoCodecID:uint = 312;
        private static const kGetAudioCodecID:uint = 313;
        private static const kSetAudioCodecID:uint = 314;
        private static const kGetFarID:uint = 340;
        private static const kGetNearNonce:uint = 341;
        private static const kGetFarNonce:uint = 342;
        private static const kGetInfo:uint = 343;
        private static const kGetMulticastInfo:uint = 344;
        private static const kAttach:uint = 345;
        private static const kGetMaxPauseBufferTime:uint = 400;
        private static const kSetMaxPauseBufferTime:uint = 401;
        private static const kGetBufferTimeMax:uint = 410;
        private static const kSetBufferTimeMax:uint = 411;
        private static const kGetBackBufferTime:uint = 450;
        private static const kSetBackBufferTime:uint = 451;
        private static const kGetBackBufferLength:uint = 452;
        private static const kStep:uint = 453;
        private static const kGetInBufferSeek:uint = 454;
        private static const kSetInBufferSeek:uint = 455;

        private var m_connection:NetConnection;

        public function NetStream(connection:NetConnection, peerID:String = "connectToQuarn") {
            super(null);
            if (connection == null)
                Error.throwError(TypeError, 2007, "connection");
            if (!connection.connected)
                Error.throwError(ArgumentError, 2126);
            ctor(connection, peerID, connection.isLocal);
            m_connection = connection;
            for each (var monitor:NetMonitor in monitorsToTell())
                if (monitor.hasEventListener(NetMonitorEvent.NET_STREAM_CREATE))
                    monitor.dispatchEvent(new NetMonitorEvent(NetMonitorEvent.NET_STREAM_CREATE, false, false, this));
        }

        // Registers the stream with the player's monitors and answers those
        // that may see it.
        private native function monitorsToTell():Array;

        private native function ctor(connection:NetConnection, peerID:String, local:Boolean):void;
        private native function invoke(command:uint, ...args):*;
        private native function invokeWithArgsArray(command:uint, args:Array):*;

        public native function play(...args):void;
        public native function play2(param:NetStreamPlayOptions):void;
        // Only the metadata of the local file the options name: its data
        // messages before the media reach the client, then its onPlayStatus
        // ("NetStream.Play.Complete"); nothing plays.
        public native function preloadEmbeddedData(param:NetStreamPlayOptions):void;
        public native function get info():NetStreamInfo;
        // A stream over a peer group: its figures (null on any other stream),
        // and the settings of the group's stream it publishes or plays
        // (durations in seconds; 0 on any other stream).
        public native function get multicastInfo():NetStreamMulticastInfo;
        public native function get multicastPushNeighborLimit():Number;
        public native function set multicastPushNeighborLimit(neighbors:Number):void;
        public native function get multicastWindowDuration():Number;
        public native function set multicastWindowDuration(seconds:Number):void;
        public native function get multicastRelayMarginDuration():Number;
        public native function set multicastRelayMarginDuration(seconds:Number):void;
        public native function get multicastAvailabilityUpdatePeriod():Number;
        public native function set multicastAvailabilityUpdatePeriod(seconds:Number):void;
        public native function get multicastFetchPeriod():Number;
        public native function set multicastFetchPeriod(seconds:Number):void;
        public native function get multicastAvailabilitySendToAll():Boolean;
        public native function set multicastAvailabilitySendToAll(value:Boolean):void;
        public native function appendBytes(bytes:ByteArray):void;
        public native function appendBytesAction(netStreamAppendBytesAction:String):void;
        public native function get client():Object;
        public native function set client(object:Object):void;
        public native function get soundTransform():SoundTransform;
        public native function set soundTransform(sndTransform:SoundTransform):void;
        public native function dispose():void;
        public native function attachCamera(theCamera:Camera, snapshotMilliseconds:int = -1):void;
        public native function attachAudio(microphone:Microphone):void;
        // A publisher to peers: whether its subscribers may read its sound
        // and pictures (sent to each as it starts playing).
        public native function get audioSampleAccess():Boolean;
        public native function set audioSampleAccess(value:Boolean):void;
        public native function get videoSampleAccess():Boolean;
        public native function set videoSampleAccess(value:Boolean):void;
        // Whether each kind is to travel reliably to peers; a publisher's
        // choice reaches the streams of its subscribers that did not choose.
        public native function get audioReliable():Boolean;
        public native function set audioReliable(reliable:Boolean):void;
        public native function get videoReliable():Boolean;
        public native function set videoReliable(reliable:Boolean):void;
        public native function get dataReliable():Boolean;
        public native function set dataReliable(reliable:Boolean):void;
        // Settable until the stream first plays (Error 2037 after).
        public native function get useHardwareDecoder():Boolean;
        public native function set useHardwareDecoder(value:Boolean):void;
        public native function get useJitterBuffer():Boolean;
        public native function set useJitterBuffer(value:Boolean):void;
        public native function get checkPolicyFile():Boolean;
        public native function set checkPolicyFile(state:Boolean):void;
        // The far peer of a stream to or from one peer (null on any other
        // stream); the transport keeps no nonces per peer, so those are null.
        public native function get farID():String;
        public native function get nearNonce():String;
        public native function get farNonce():String;
        // A publisher to peers: its subscribers' streams.
        public native function get peerStreams():Array;
        public function get objectEncoding():uint {
            return m_connection ? m_connection.objectEncoding : NetConnection.defaultObjectEncoding;
        }
        // Multiple-bitrate settings of a published stream: none here.
        public function get videoStreamSettings():VideoStreamSettings { return null; }
        public function set videoStreamSettings(settings:VideoStreamSettings):void {}

        // The stream's commands (NetStreamControl).
        public native function close():void;

        // Moves the stream to another connected connection (a server's, where
        // it asks for a stream of its own, or the local one); what it
        // buffered plays on. An unconnected connection takes nothing.
        public function attach(connection:NetConnection):void {
            if (invoke(kAttach, this, connection, connection != null && connection.isLocal))
                m_connection = connection;
            if (connection == null)
                Error.throwError(TypeError, 1009);
        }

        public function get time():Number { return Number(invoke(kGetTime)); }
        public function get currentFPS():Number { return Number(invoke(kGetCurrentFps)); }
        public function get bufferLength():Number { return Number(invoke(kGetBufferLength)); }
        public function get liveDelay():Number { return Number(invoke(kGetLiveDelay)); }
        public function get bytesLoaded():uint { return uint(invoke(kGetBytesLoaded)); }
        public function get bytesTotal():uint { return uint(invoke(kGetBytesTotal)); }
        public function get decodedFrames():uint { return uint(invoke(kGetTotalFrames)); }
        public function get videoCodec():uint { return uint(invoke(kGetVideoCodecID)); }
        public function get audioCodec():uint { return uint(invoke(kGetAudioCodecID)); }
        public function get bufferTime():Number { return Number(invoke(kGetBufferTime)); }
        public function set bufferTime(bufferTime:Number):void { invoke(kSetBufferTime, bufferTime); }
        public function get maxPauseBufferTime():Number { return Number(invoke(kGetMaxPauseBufferTime)); }
        public function set maxPauseBufferTime(pauseBufferTime:Number):void { invoke(kSetMaxPauseBufferTime, pauseBufferTime); }
        public function get bufferTimeMax():Number { return Number(invoke(kGetBufferTimeMax)); }
        public function set bufferTimeMax(bufferTimeMax:Number):void { invoke(kSetBufferTimeMax, bufferTimeMax); }
        public function get backBufferTime():Number { return Number(invoke(kGetBackBufferTime)); }
        public function set backBufferTime(backBufferTime:Number):void { invoke(kSetBackBufferTime, backBufferTime); }
        public function get backBufferLength():Number { return Number(invoke(kGetBackBufferLength)); }
        public function get inBufferSeek():Boolean { return Boolean(invoke(kGetInBufferSeek)); }
        public function set inBufferSeek(value:Boolean):void { invoke(kSetInBufferSeek, value); }

        public native function seek(offset:Number):void;
        public native function pause():void;
        public native function resume():void;
        public native function togglePause():void;
        public function step(frames:int):void { invokeWithArgsArray(kStep, [this, "step", null, frames]); }
        public native function receiveAudio(flag:Boolean):void;
        public native function receiveVideo(flag:Boolean):void;
        public native function receiveVideoFPS(FPS:Number):void;
        public native function publish(name:String = null, type:String = null):void;
        public native function send(handlerName:String, ...args):void;
        public function onPeerConnect(subscriber:NetStream):Boolean { return true; }
        private function onStatus(info:*):void {
            dispatchEvent(new NetStatusEvent("status", false, false, info === undefined ? null : info));
        }
        private static function createOnPlayStatusCompleteObject():Object {
            var info:Object = {};
            info.level = "status";
            info.code = "NetStream.Play.Complete";
            return info;
        }
    }
}
