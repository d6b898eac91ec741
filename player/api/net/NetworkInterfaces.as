// The network interface value classes, and NetworkInfo, which this
// platform does not support: it cannot be made, and the interface list is
// null.
package zarvel.net {
    import zarvel.events.EventDispatcher;

    public final class IPVersion {
        public static const IPV4:String = "IPv4";
        public static const IPV6:String = "IPv6";
    }

    public class InterfaceAddress {
        private var _address:String = "";
        private var _broadcast:String = "";
        private var _prefixLength:int = -1;
        private var _ipVersion:String = "IPv4";
        public function InterfaceAddress() {}
        public function get address():String { return _address; }
        public function set address(value:String):void { _address = value; }
        public function get broadcast():String { return _broadcast; }
        public function set broadcast(value:String):void { _broadcast = value; }
        public function get prefixLength():int { return _prefixLength; }
        public function set prefixLength(value:int):void { _prefixLength = value; }
        public function get ipVersion():String { return _ipVersion; }
        public function set ipVersion(value:String):void { _ipVersion = value; }
    }

    public class NetworkInterface {
        private var _name:String = "";
        private var _displayName:String = "";
        private var _addresses:Vector.<InterfaceAddress> = null;
        private var _mtu:int = -1;
        private var _hardwareAddress:String = "";
        private var _parent:NetworkInterface = null;
        private var _subInterfaces:Vector.<NetworkInterface> = null;
        private var _active:Boolean = false;
        public function NetworkInterface() {}
        public function get name():String { return _name; }
        public function set name(value:String):void { _name = value; }
        public function get displayName():String { return _displayName; }
        public function set displayName(value:String):void { _displayName = value; }
        public function get addresses():Vector.<InterfaceAddress> { return _addresses; }
        public function set addresses(value:Vector.<InterfaceAddress>):void { _addresses = value; }
        public function get mtu():int { return _mtu; }
        public function set mtu(value:int):void { _mtu = value; }
        public function get hardwareAddress():String { return _hardwareAddress; }
        public function set hardwareAddress(value:String):void { _hardwareAddress = value; }
        public function get parent():NetworkInterface { return _parent; }
        public function set parent(value:NetworkInterface):void { _parent = value; }
        public function get subInterfaces():Vector.<NetworkInterface> { return _subInterfaces; }
        public function set subInterfaces(value:Vector.<NetworkInterface>):void { _subInterfaces = value; }
        public function get active():Boolean { return _active; }
        public function set active(value:Boolean):void { _active = value; }
    }

    public class NetworkInfo extends EventDispatcher {
        public function NetworkInfo() {
            super();
            throw new ArgumentError("Error #2012: NetworkInfo class cannot be instantiated.", 2012);
        }
        public static function get isSupported():Boolean { return false; }
        public static function get networkInfo():NetworkInfo { return null; }
        public static function get permissionStatus():String { return "Denied"; }
        public function findInterfaces():Vector.<NetworkInterface> { return null; }
    }
}
