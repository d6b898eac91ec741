// NetConnection: the connection a NetStream plays over. connect(null) makes
// the local connection that plays files, downloads and appended bytes; it
// is connected and says so ("NetConnection.Connect.Success") before
// connect returns. connect("rtmp://host[:port]/app...") (and rtmps:, RTMP
// over TLS; rtmpt:, the HTTP tunnel; rtmfp:, RTMFP flows over UDP) reaches
// a media server: its status events come as the server answers, and call
// sends commands whose results reach the responder. connect("rtmfp:")
// needs no server: it is connected once its own endpoint runs, for
// peer-to-peer streams; nearID is its peer id. The other schemes of the
// rtmp family have no transport here: such a connect reports
// "NetConnection.Connect.Failed" and throws IOError 2129.
// An http(s) URL names a remoting gateway: connect returns without an
// event and the connection stays unconnected until a call goes out.
//
// Every NetConnection owns a legacy NetConnection object, and every
// connection is that object's: connect, close, call, addHeader and the
// queries are the operations of its connection, which the natives below
// call directly; it reports to this object's "netStatus", speaks its
// values in its objectEncoding and delivers the answers to the client and
// the Responders; proxyType and maxPeerConnections are its members.
package zarvel.net {
    import zarvel.errors.IOError;
    import zarvel.events.EventDispatcher;
    import zarvel.events.NetStatusEvent;

    [native(cls="NetConnectionClass", instance="NetConnectionObject", methods="auto")]
    public class NetConnection extends EventDispatcher {
        // The codes of transportInfo.
        private static const kGetConnectedProxyType:uint = 4;
        private static const kGetUsingTLS:uint = 5;
        private static const kGetProtocol:uint = 6;
        private static const kGetNearID:uint = 7;
        private static const kGetFarID:uint = 8;
        private static const kGetNearNonce:uint = 9;
        private static const kGetFarNonce:uint = 10;

        private static var s_defaultObjectEncoding:uint = 3;

        private var m_uri:String = null;
        private var m_connected:Boolean = false;
        // connect made a connection (local, or a remoting gateway's).
        private var m_made:Boolean = false;
        private var m_local:Boolean = false;
        // The connection goes to a server through the native half.
        private var m_rtmp:Boolean = false;
        // The connection calls an HTTP gateway through the native half.
        private var m_remoting:Boolean = false;
        private var m_client:Object = null;
        private var m_objectEncoding:uint;
        private var m_inStatus:Boolean = false;

        public function NetConnection() {
            super(null);
            m_objectEncoding = s_defaultObjectEncoding;
            makeLegacyObject();
        }

        // ---- the legacy object ----
        private native function makeLegacyObject():void;
        private native function get hasLegacyObject():Boolean;
        private native function setLegacyMember(name:String, value:*):void;
        private native function legacyMemberValue(name:String):*;

        // ---- its connection ----
        // connect (encoding: what the connection speaks; args: a server's
        // further connect arguments): true, false when refused, or
        // undefined from a status handler of the same connection.
        private native function connectionConnect(command:String, encoding:uint, args:Array = null):*;
        private native function get legacyConnected():Boolean;
        private native function get legacyInStatus():Boolean;
        private native function connectionClose():void;
        private native function connectionCall(command:String, responder:Responder, args:Array):void;
        private native function connectionAddHeader(operation:String, mustUnderstand:Boolean, param:Object):void;
        // What the connected connection's transport is (the codes above);
        // undefined for what it has none of.
        private native function transportInfo(code:uint):*;

        private function needLegacyObject():void {
            if (!hasLegacyObject)
                Error.throwError(Error, 2158);
        }

        public static function get defaultObjectEncoding():uint { return s_defaultObjectEncoding; }
        public static function set defaultObjectEncoding(version:uint):void {
            if (version != 0 && version != 3)
                Error.throwError(ArgumentError, 2008, "defaultObjectEncoding");
            s_defaultObjectEncoding = version;
        }

        // A relative rtmp-family URI ("rtmp:/app", "rtmp::1936/app")
        // completed against the calling content's URL; null when it cannot
        // be.
        private native function rtmpResolve(uri:String):String;
        // The peers' streams made for them that play nothing yet.
        private native function get rtmpPeerStreams():Array;

        public function get connected():Boolean {
            return m_connected || (m_local || m_rtmp) && legacyConnected;
        }
        public function get uri():String {
            if (!m_local)
                return m_uri;
            // The local connection's is the legacy object's (a close by
            // legacy code clears it).
            var text:* = legacyMemberValue("uri");
            return text is String ? text : null;
        }
        // Whether this is the local connection of connect(null).
        internal function get isLocal():Boolean { return m_local && legacyConnected; }

        // Inside a status handler of this connection.
        private function get inStatus():Boolean {
            return m_inStatus || (m_local || m_rtmp) && legacyInStatus;
        }

        public function connect(command:String, ...args):void {
            if (inStatus)
                Error.throwError(IOError, 2132);
            var lower:String = command == null ? null : command.replace(/^\s+/, "").toLowerCase();
            if (lower != null && lower.indexOf("asfunction:") == 0)
                Error.throwError(SecurityError, 2157, command);
            var rtmpFamily:Boolean = lower != null && (lower.indexOf("rtmp:") == 0 || lower.indexOf("rtmpt:") == 0 ||
                                                       lower.indexOf("rtmps:") == 0 || lower.indexOf("rtmpe:") == 0 ||
                                                       lower.indexOf("rtmfp:") == 0);
            if (rtmpFamily && lower != "rtmfp:" && !completes(lower))
                Error.throwError(ArgumentError, 2004);
            if (command == null)
                needLegacyObject();
            // A new connect ends the old connection first (the legacy
            // connect ends an old local one itself, heard as its close).
            if (m_made && !(command == null && m_local))
                end();
            m_uri = command == null ? "null" : command;
            if (command == null) {
                // Set first: a stream made by a status handler plays on it.
                m_made = m_local = true;
                if (connectionConnect(null, m_objectEncoding) === undefined)
                    Error.throwError(IOError, 2132);
                return;
            }
            if (lower == "rtmfp:") {
                serverConnect(command, args);
                return;
            }
            var target:String = command;
            var server:Array = lower == null ? null : lower.match(kServerPattern);
            if (server == null && rtmpFamily) {
                var completed:String = rtmpResolve(command);
                if (completed != null) {
                    target = completed;
                    server = completed.toLowerCase().match(kServerPattern);
                }
            }
            if (server != null) {
                serverConnect(target, args);
                return;
            }
            if (rtmpFamily || lower == "") {
                // No transport serves these here: the connection fails at once.
                status("NetConnection.Connect.Failed", "error");
                Error.throwError(IOError, 2129, command);
            }
            // The gateway is the legacy object's: it sends the calls and
            // headers, and its answers reach the client and the Responders.
            checkConnectAnswer(connectionConnect(command, m_objectEncoding), command);
            m_made = m_remoting = true;
        }

        // What the legacy connect answered: undefined when it was called
        // from a status handler of this connection (IOError 2132), true
        // when the connection is being made; anything else is a refusal
        // (IOError 2129 naming shown).
        private static function checkConnectAnswer(answer:*, shown:String):void {
            if (answer === undefined)
                Error.throwError(IOError, 2132);
            if (answer !== true)
                Error.throwError(IOError, 2129, shown);
        }

        // A media server's connection (target: the URI completed against
        // the content's). One the player refuses, or that no transport can
        // open, has reported "NetConnection.Connect.Failed" already, and
        // throws IOError 2129.
        private function serverConnect(target:String, args:Array):void {
            m_made = m_rtmp = true;
            checkConnectAnswer(connectionConnect(target, m_objectEncoding, args), target);
        }

        // An rtmp-family URI that names its server: scheme, host, port, the
        // application's path.
        private static const kServerPattern:RegExp =
            /^\s*(rtmp|rtmpt|rtmps|rtmfp):\/\/(\[[^\]]*\]|[^\/:?#]+)(?::(\d+))?(?:\/([^?#]*))?/;

        // Whether an rtmp-family URI names its server or completes against
        // the content's (a rest of "/app" or ":port/app"); "rtmp:app" does not.
        private static function completes(lower:String):Boolean {
            var rest:String = lower.substr(lower.indexOf(":") + 1);
            if (rest == "")
                return false;
            if (rest.charAt(0) == "/")
                return true;
            var port:Array = rest.match(/^:\d+(\/.*)?$/);
            return port != null && port[1] != null && port[1] != undefined && port[1] != "";
        }

        private function end():void {
            if (m_local) {
                // The legacy close reports the close.
                m_made = m_local = false;
                connectionClose();
                return;
            }
            var was:Boolean = m_connected;
            // The legacy close reports the close of a server's connection.
            if (m_rtmp || m_remoting)
                connectionClose();
            m_connected = m_made = m_local = m_rtmp = m_remoting = false;
            if (was)
                status("NetConnection.Connect.Closed", "status");
        }

        private function status(code:String, level:String):void {
            var info:Object = {};
            info.code = code;
            info.level = level;
            m_inStatus = true;
            try {
                dispatchEvent(new NetStatusEvent(NetStatusEvent.NET_STATUS, false, false, info));
            } finally {
                m_inStatus = false;
            }
        }

        public function close():void {
            if (inStatus || !m_made)
                return;
            m_uri = null;
            end();
        }

        public function call(command:String, responder:Responder, ...args):void {
            if (!m_connected && !m_made)
                Error.throwError(ArgumentError, 2126);
            if (m_rtmp || m_remoting)
                connectionCall(command, responder, args);
            // The local connection has no server to answer.
        }

        // A header of every later request to the gateway (one per name,
        // ignoring case).
        public function addHeader(operation:String, mustUnderstand:Boolean = false, param:Object = null):void {
            if (m_remoting)
                connectionAddHeader(operation, mustUnderstand, param);
        }

        // The object the server's calls reach: the connection itself until
        // another is set.
        public function get client():Object { return m_client ? m_client : this; }
        public function set client(object:Object):void {
            if (object == null || typeof object != "object" && typeof object != "function")
                Error.throwError(TypeError, 2004);
            m_client = object === this ? null : object;
        }

        public function get objectEncoding():uint { return m_objectEncoding; }
        public function set objectEncoding(version:uint):void {
            if (version != 0 && version != 3)
                Error.throwError(ArgumentError, 2008, "objectEncoding");
            if (connected)
                Error.throwError(ReferenceError, 1074, "objectEncoding", "zarvel.net::NetConnection");
            m_objectEncoding = version;
        }

        public function get proxyType():String {
            needLegacyObject();
            var type:* = legacyMemberValue("proxyType");
            return type is String ? type : "none";
        }
        public function set proxyType(type:String):void {
            if (type == null)
                Error.throwError(TypeError, 2007, "proxyType");
            setLegacyMember("proxyType", type);
        }

        private function needConnected():void {
            if (!connected)
                Error.throwError(ArgumentError, 2126);
        }
        // A peer id or nonce the connection has none of is empty.
        private function localInfo(code:uint):* {
            var answer:* = transportInfo(code);
            return answer === undefined || answer === null ? "" : answer;
        }
        public function get connectedProxyType():String {
            needConnected();
            return String(m_rtmp || m_local ? localInfo(kGetConnectedProxyType) : "none");
        }
        public function get usingTLS():Boolean {
            needConnected();
            return (m_rtmp || m_local) && Boolean(transportInfo(kGetUsingTLS));
        }
        public function get protocol():String {
            needConnected();
            return String(m_rtmp || m_local ? localInfo(kGetProtocol) : "rtmp");
        }
        public function get nearID():String { needConnected(); return peerInfo(kGetNearID); }
        public function get farID():String { needConnected(); return peerInfo(kGetFarID); }
        public function get nearNonce():String { needConnected(); return peerInfo(kGetNearNonce); }
        public function get farNonce():String { needConnected(); return peerInfo(kGetFarNonce); }
        private function peerInfo(code:uint):String { return m_local || m_rtmp ? String(localInfo(code)) : ""; }
        public function get unconnectedPeerStreams():Array { needConnected(); return m_rtmp ? rtmpPeerStreams : []; }

        public function get maxPeerConnections():uint {
            needLegacyObject();
            var n:* = legacyMemberValue("maxPeerConnections");
            return n is int || n is uint ? n : 8;
        }
        public function set maxPeerConnections(n:uint):void {
            needLegacyObject();
            setLegacyMember("maxPeerConnections", n);
        }

        // How long a remoting call's HTTP request may go without data (ms;
        // 0: the loader's default).
        public native function get httpIdleTimeout():Number;
        private native function _SetHTTPIdleTimeout(ms:Number):void;
        public function set httpIdleTimeout(ms:Number):void {
            if (ms < 0)
                Error.throwError(RangeError, 2006);
            _SetHTTPIdleTimeout(ms);
        }
    }
}
