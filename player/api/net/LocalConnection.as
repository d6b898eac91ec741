// LocalConnection: calls between movies of the players of this machine
// through a shared mailbox (the engine is player/net/localconnection,
// natives in LocalConnectionObject.cpp). A listener connects under a name
// (prefixed with its domain and ':' unless it begins with '_'); a sender's
// send reaches the listener's client on a later tick and the sender hears
// a "status" event with level "status" (posted) or "error" (nobody takes
// that name). allowDomain and allowInsecureDomain name the domains whose
// movies may call this listener besides its own.
package zarvel.net {
    import zarvel.events.EventDispatcher;
    import zarvel.events.StatusEvent;
    import zarvel.events.AsyncErrorEvent;

    [native(cls="LocalConnectionClass", instance="LocalConnectionObject", methods="auto")]
    public class LocalConnection extends EventDispatcher {
        private var clientObject:Object;
        private var allowedDomains:Array = null;
        private var insecureDomains:Array = null;

        public function LocalConnection() {
            super();
            clientObject = this;
            bind(deliverCall, askAllowed, reportPost);
        }

        public function get client():Object { return clientObject; }
        public function set client(value:Object):void {
            if (value == null)
                Error.throwError(TypeError, 2004);
            clientObject = value;
        }

        public function connect(connectionName:String):void {
            if (connectionName == null)
                Error.throwError(TypeError, 2007, "connectionName");
            var failure:int = internalConnect(connectionName);
            if (failure != 0)
                Error.throwError(ArgumentError, failure);
        }

        public function close():void {
            var failure:int = internalClose();
            if (failure != 0)
                Error.throwError(ArgumentError, failure);
        }

        public function send(connectionName:String, methodName:String, ...args):void {
            if (connectionName == null)
                Error.throwError(TypeError, 2007, "connectionName");
            if (methodName == null)
                Error.throwError(TypeError, 2007, "methodName");
            var failure:int = internalSend(connectionName, methodName, args);
            if (failure != 0)
                Error.throwError(ArgumentError, failure);
        }

        public function allowDomain(...domains):void {
            if (allowedDomains == null)
                allowedDomains = [];
            for each (var d:* in domains)
                allowedDomains.push(String(d).toLowerCase());
        }

        public function allowInsecureDomain(...domains):void {
            if (insecureDomains == null)
                insecureDomains = [];
            for each (var d:* in domains)
                insecureDomains.push(String(d).toLowerCase());
        }

        public native function get domain():String;
        public native function get isPerUser():Boolean;
        public native function set isPerUser(value:Boolean):void;

        public static function get isSupported():Boolean { return true; }

        // The engine's questions: whether the list of the method (-1 when
        // it was never given) holds the domain or "*".
        private function askAllowed(method:String, domain:String):int {
            var list:Array = method == "allowInsecureDomain" ? insecureDomains : allowedDomains;
            if (list == null)
                return -1;
            var lower:String = domain.toLowerCase();
            for each (var d:String in list)
                if (d == "*" || d == lower)
                    return 1;
            return 0;
        }

        private function deliverCall(method:String, args:Array):void {
            var target:Object = clientObject;
            var f:* = null;
            try {
                f = target[method];
            } catch (e:Error) {
                f = null;
            }
            if (!(f is Function)) {
                var error:Error = new Error("Error #2095: zarvel.net.LocalConnection was unable to invoke callback " + method + ".", 2095);
                dispatchEvent(new AsyncErrorEvent(AsyncErrorEvent.ASYNC_ERROR, false, false, error.message, error));
                return;
            }
            (f as Function).apply(target, args);
        }

        private function reportPost(posted:Boolean):void {
            dispatchEvent(new StatusEvent(StatusEvent.STATUS, false, false, null, posted ? "status" : "error"));
        }

        private native function bind(deliver:Function, ask:Function, report:Function):void;
        private native function internalConnect(name:String):int;
        private native function internalClose():int;
        private native function internalSend(name:String, method:String, args:Array):int;
    }
}
