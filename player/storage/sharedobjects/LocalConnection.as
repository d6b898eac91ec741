// LocalConnection: the class as scripts see it. This platform offers no
// connection between movies: connect, send and close do nothing and
// isSupported is false; client is kept.
package zarvel.net {
    import zarvel.events.EventDispatcher;

    public class LocalConnection extends EventDispatcher {
        private var stubProperties:Object = null;

        public function LocalConnection() {
            stubProperties = null;
            super();
            initStubProperties();
            setStubProperty("client", null);
        }

        private function initStubProperties():void {
            stubProperties = new Object();
        }
        private function setStubProperty(name:String, value:*):void {
            stubProperties[name] = value;
        }
        private function getStubProperty(name:String):* {
            return stubProperties[name];
        }

        public function get client():Object {
            var c:* = getStubProperty("client");
            return c === undefined ? null : c;
        }
        public function set client(value:Object):void {
            setStubProperty("client", value);
        }

        public function connect(connectionName:String):void {}
        public function close():void {}
        public function send(connectionName:String, methodName:String, ...args):void {}
        public function get domain():String {
            return null;
        }
        public function get isPerUser():Boolean {
            return false;
        }
        public function set isPerUser(value:Boolean):void {}
        public function allowDomain(...domains):void {}
        public function allowInsecureDomain(...domains):void {}
        public static function get isSupported():Boolean {
            return false;
        }
    }
}
