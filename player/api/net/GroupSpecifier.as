// GroupSpecifier: builds the text that names a peer-to-peer group, "G:"
// and the group's options as hexadecimal option records (a VLU length
// counting the code and the value, a VLU code, the value bytes). The
// options before the empty record "00" name the group (NetGroup and the
// "G:" stream names hash them into the group id); the IP multicast
// addresses and bootstrap peers after it only help to find members, and
// the authorizations (the passwords themselves) follow those.
//
// toString answers the text without the authorizations: the passwords in
// it are plain UTF-8 in hex, and a specifier's text is what gets traced,
// logged and shared. groupspecWithAuthorizations gives them on purpose.
package zarvel.net {
    import zarvel.utils.ByteArray;

    [native(cls="GroupspecClass", methods="auto")]
    public class GroupSpecifier {
        private var m_minGroupspecVersion:int = 1;
        private var m_routing:String = "";
        private var m_multicast:String = "";
        private var m_objectReplication:String = "";
        private var m_posting:String = "";
        private var m_publishAuthHash:String = "";
        private var m_postingAuthHash:String = "";
        private var m_ipMulticastAddresses:String = "";
        private var m_bootstrapPeers:String = "";
        private var m_openServerChannel:String = "";
        private var m_disablePeerToPeer:String = "";
        private var m_tag:String = "";
        private var m_unique:String = "";
        private var m_publishAuth:String = "";
        private var m_postingAuth:String = "";
        private var m_ipMulticastMemberUpdates:String = "";

        // The SWF version of the calling content.
        private static native function swfVersion():int;
        // SHA-256 of all the bytes of the array, as 64 lower-case hex digits.
        private static native function calcSHA256Digest(bytes:ByteArray):String;
        // n bytes of the platform's secure random source as 2n hex digits;
        // null for n above 32.
        private static native function GetCryptoRandomString(n:uint):String;

        public function GroupSpecifier(name:String) {
            if (name == null || name == "")
                throw new ArgumentError("Name can not be empty");
            m_tag = toOption(0x0e, byteArrayToHex(stringToBytes(name)));
            m_unique = "";
            routingEnabled = false;
            multicastEnabled = false;
            objectReplicationEnabled = false;
            postingEnabled = false;
            setPublishPassword(null, null);
            setPostingPassword(null, null);
            clearIPMulticastAddresses();
            clearBootstrapPeers();
            serverChannelEnabled = false;
            peerToPeerDisabled = false;
            ipMulticastMemberUpdatesEnabled = false;
            m_minGroupspecVersion = swfVersion() >= 18 ? 2 : 1;
        }

        public static function get maxSupportedGroupspecVersion():int { return 2; }

        public function get minGroupspecVersion():int { return m_minGroupspecVersion; }
        public function set minGroupspecVersion(version:int):void { m_minGroupspecVersion = version > 1 ? version : 1; }

        public function get routingEnabled():Boolean { return m_routing != ""; }
        public function set routingEnabled(value:Boolean):void { m_routing = value ? "0100" : ""; }
        public function get multicastEnabled():Boolean { return m_multicast != ""; }
        public function set multicastEnabled(value:Boolean):void { m_multicast = value ? "0101" : ""; }
        public function get objectReplicationEnabled():Boolean { return m_objectReplication != ""; }
        public function set objectReplicationEnabled(value:Boolean):void { m_objectReplication = value ? "0102" : ""; }
        public function get postingEnabled():Boolean { return m_posting != ""; }
        public function set postingEnabled(value:Boolean):void { m_posting = value ? "0103" : ""; }
        public function get serverChannelEnabled():Boolean { return m_openServerChannel != ""; }
        public function set serverChannelEnabled(value:Boolean):void { m_openServerChannel = value ? "010c" : ""; }
        public function get peerToPeerDisabled():Boolean { return m_disablePeerToPeer != ""; }
        public function set peerToPeerDisabled(value:Boolean):void { m_disablePeerToPeer = value ? "010d" : ""; }
        public function get ipMulticastMemberUpdatesEnabled():Boolean { return m_ipMulticastMemberUpdates != ""; }
        public function set ipMulticastMemberUpdatesEnabled(value:Boolean):void {
            m_ipMulticastMemberUpdates = value ? "011b" : "";
        }

        public function setPublishPassword(password:String = null, salt:String = null):void {
            if (password == null || password == "") {
                m_publishAuth = m_publishAuthHash = "";
                return;
            }
            var p:ByteArray = stringToBytes(password);
            var auth:String = toOption(0x15, byteArrayToHex(p));
            m_publishAuthHash = toOption(0x05, SaltedSHA256(salt, p));
            m_publishAuth = auth;
        }

        public function setPostingPassword(password:String = null, salt:String = null):void {
            if (password == null || password == "") {
                m_postingAuth = m_postingAuthHash = "";
                return;
            }
            var p:ByteArray = stringToBytes(password);
            var auth:String = toOption(0x17, byteArrayToHex(p));
            m_postingAuthHash = toOption(0x07, SaltedSHA256(salt, p));
            m_postingAuth = auth;
        }

        public function addBootstrapPeer(peerID:String):void { m_bootstrapPeers += toOption(0x0b, peerID); }

        public function addIPMulticastAddress(address:String, port:* = null, source:String = null):void {
            m_ipMulticastAddresses += encodeIPMulticastAddress(address, port, source);
        }

        public function makeUnique():void { m_unique = toOption(0x0e, GetCryptoRandomString(32)); }

        public function groupspecWithoutAuthorizations():String {
            var text:String = "G:";
            if (m_minGroupspecVersion >= 2)
                text += toOption(0x7f, vlu(m_minGroupspecVersion));
            text += m_routing + m_multicast + m_objectReplication + m_posting + m_publishAuthHash + m_postingAuthHash +
                    m_openServerChannel + m_disablePeerToPeer + m_tag + m_unique + m_ipMulticastMemberUpdates;
            return text + "00" + groupspecExtras();
        }

        public function groupspecWithAuthorizations():String { return groupspecWithoutAuthorizations() + authorizations(); }
        public function authorizations():String { return m_publishAuth + m_postingAuth; }
        public function toString():String { return groupspecWithoutAuthorizations(); }

        public static function encodePublishAuthorization(password:String):String {
            return toOption(0x15, byteArrayToHex(stringToBytes(password)));
        }
        public static function encodePostingAuthorization(password:String):String {
            return toOption(0x17, byteArrayToHex(stringToBytes(password)));
        }
        public static function encodeBootstrapPeerIDSpec(peerID:String):String { return toOption(0x0b, peerID); }
        public static function encodeIPMulticastAddressSpec(address:String, port:* = null, source:String = null):String {
            return encodeIPMulticastAddress(address, port, source);
        }

        private function clearIPMulticastAddresses():void { m_ipMulticastAddresses = ""; }
        private function clearBootstrapPeers():void { m_bootstrapPeers = ""; }
        private function groupspecExtras():String { return m_ipMulticastAddresses + m_bootstrapPeers; }

        // ---- the text of options ----

        private static function hexByte(b:Number):String {
            if (!(b >= 0 && b < 256))
                throw new RangeError();
            var text:String = uint(b).toString(16);
            return text.length == 1 ? "0" + text : text;
        }

        // Seven bits a byte, most significant first, bit 7 set on all but
        // the last (0 is "00", 300 is "822c").
        private static function vlu(v:uint):String {
            var text:String = "";
            do {
                var b:uint = v & 0x7f;
                if (text != "")
                    b |= 0x80;
                text = hexByte(b) + text;
                v >>>= 7;
            } while (v != 0);
            return text;
        }

        private static function toOption(code:uint, value:String):String {
            var s:String = vlu(code) + value;
            return vlu(uint(s.length / 2)) + s;
        }

        private static function byteArrayToHex(bytes:ByteArray):String {
            var text:String = "";
            for (var i:uint = 0; i < bytes.length; ++i)
                text += hexByte(bytes[i]);
            return text;
        }

        private static function stringToBytes(text:String):ByteArray {
            var bytes:ByteArray = new ByteArray();
            bytes.writeUTFBytes(text);
            return bytes;
        }

        private static function SHA256(bytes:ByteArray):String { return calcSHA256Digest(bytes); }

        // The salt in clear, then the digest of the salt and the data; the
        // bare digest without a salt.
        private static function SaltedSHA256(salt:String, data:ByteArray):String {
            if (salt == null || salt == "")
                return SHA256(data);
            var s:ByteArray = stringToBytes(salt);
            var all:ByteArray = new ByteArray();
            all.writeBytes(s);
            all.writeBytes(data);
            return byteArrayToHex(s) + SHA256(all);
        }

        // ---- IP multicast addresses: address bytes, port, source bytes ----

        private static function portBytes(port:int):String { return hexByte(Math.floor(port / 256)) + hexByte(port & 255); }

        private static function inet_ptohex4(address:String, port:* = null):String {
            var m:Array;
            if (port === null || port === undefined) {
                m = address.match(/\[(\d+)\.(\d+)\.(\d+)\.(\d+)\]:(\d+)/);
                if (m == null)
                    m = address.match(/(\d+)\.(\d+)\.(\d+)\.(\d+):(\d+)/);
                if (m == null)
                    throw new ArgumentError("Invalid address");
                var p:Number = Number(m[5]);
                return hexByte(Number(m[1])) + hexByte(Number(m[2])) + hexByte(Number(m[3])) + hexByte(Number(m[4])) +
                       hexByte(Math.floor(p / 256)) + hexByte(p % 256);
            }
            var portNumber:int = int(port);
            m = address.match(/\[(\d+)\.(\d+)\.(\d+)\.(\d+)\]/);
            if (m == null)
                m = address.match(/(\d+)\.(\d+)\.(\d+)\.(\d+)/);
            if (m == null)
                throw new ArgumentError("Invalid address");
            return hexByte(Number(m[1])) + hexByte(Number(m[2])) + hexByte(Number(m[3])) + hexByte(Number(m[4])) +
                   portBytes(portNumber);
        }

        private static function inet_ptohex6(address:String, port:* = null):String {
            var tokens:Array = address.match(/(::)|([:\[\]])|(\d+\.\d+\.\d+\.\d+)|([0-9a-fA-F]+)/g);
            var head:String = "", tail:String = "";
            var colonSeen:Boolean = false, doubleColonSeen:Boolean = false, portExpected:Boolean = false;
            for each (var token:String in tokens) {
                if (token == "]") {
                    portExpected = true;
                } else if (token == "::") {
                    if (doubleColonSeen)
                        throw new RangeError();
                    doubleColonSeen = colonSeen = true;
                } else if (token == ":") {
                    colonSeen = true;
                } else if (token == "[") {
                } else if (portExpected) {
                    if (port !== null && port !== undefined && String(port) != "")
                        throw new ArgumentError();
                    port = token;
                } else {
                    var quad:Array = token.match(/^(\d+)\.(\d+)\.(\d+)\.(\d+)$/);
                    if (quad != null) {
                        if (!colonSeen || (!doubleColonSeen && head.length != 24))
                            throw new ArgumentError();
                        portExpected = true;
                        tail += hexByte(Number(quad[1])) + hexByte(Number(quad[2])) + hexByte(Number(quad[3])) +
                                hexByte(Number(quad[4]));
                    } else {
                        var v:Number = parseInt(token, 16);
                        if (!(v < 65536))
                            throw new RangeError();
                        var group:String = hexByte(Math.floor(v / 256)) + hexByte(v % 256);
                        if (doubleColonSeen)
                            tail += group;
                        else
                            head += group;
                        portExpected = false;
                    }
                }
            }
            if (!colonSeen)
                throw new ArgumentError();
            if (head.length + tail.length > 32)
                throw new RangeError();
            while (head.length + tail.length < 32)
                head += "0";
            if (port === null || port === undefined)
                throw new ArgumentError();
            var portNumber:int = int(port);
            if (portNumber < 0 || portNumber > 65535)
                throw new RangeError();
            return head + tail + portBytes(portNumber);
        }

        private static function encodeIPMulticastAddress(address:String, port:*, source:String):String {
            var text:String;
            var v6:Boolean = true;
            try {
                text = inet_ptohex6(address, port);
            } catch (e:*) {
                v6 = false;
                text = inet_ptohex4(address, port);
            }
            if (source != null && source != "") {
                var s:String = v6 ? inet_ptohex6(source, 0) : inet_ptohex4(source, 0);
                text += s.substr(0, s.length - 4);
            }
            return toOption(0x0a, text);
        }
    }
}
