// The DNS resource records a DNSResolver hands out: plain value classes.
package zarvel.net.dns {
    public class ResourceRecord {
        private var _name:String = "";
        private var _ttl:int = 0;
        public function ResourceRecord() {}
        public function get name():String { return _name; }
        public function set name(value:String):void { _name = value; }
        public function get ttl():int { return _ttl; }
        public function set ttl(value:int):void { _ttl = value; }
    }

    public final class ARecord extends ResourceRecord {
        private var _address:String = "";
        public function ARecord() { super(); }
        public function get address():String { return _address; }
        public function set address(value:String):void { _address = value; }
    }

    public final class AAAARecord extends ResourceRecord {
        private var _address:String = "";
        public function AAAARecord() { super(); }
        public function get address():String { return _address; }
        public function set address(value:String):void { _address = value; }
    }

    public final class MXRecord extends ResourceRecord {
        private var _exchange:String = "";
        private var _preference:int = 0;
        public function MXRecord() { super(); }
        public function get exchange():String { return _exchange; }
        public function set exchange(value:String):void { _exchange = value; }
        public function get preference():int { return _preference; }
        public function set preference(value:int):void { _preference = value; }
    }

    public final class PTRRecord extends ResourceRecord {
        private var _ptrdName:String = "";
        public function PTRRecord() { super(); }
        public function get ptrdName():String { return _ptrdName; }
        public function set ptrdName(value:String):void { _ptrdName = value; }
    }

    public final class SRVRecord extends ResourceRecord {
        private var _priority:int = 0;
        private var _weight:int = 0;
        private var _port:int = 0;
        private var _target:String = "";
        public function SRVRecord() { super(); }
        public function get priority():int { return _priority; }
        public function set priority(value:int):void { _priority = value; }
        public function get weight():int { return _weight; }
        public function set weight(value:int):void { _weight = value; }
        public function get port():int { return _port; }
        public function set port(value:int):void { _port = value; }
        public function get target():String { return _target; }
        public function set target(value:String):void { _target = value; }
    }
}
