// RAZ1Movie: the display object of a legacy movie loaded into ActionScript 3
// content (natives in RAZ1MovieObject.cpp). Calls cross to the legacy side
// and back as AMF0 in a ByteArray; the legacy side calls the functions
// registered in callbackTable. No legacy script runs here, so the bridge's
// natives find nothing on the other side.
package zarvel.display {
    import zarvel.errors.IllegalOperationError;
    import zarvel.net.ObjectEncoding;
    import zarvel.utils.ByteArray;

    [native(cls="RAZ1MovieClass", instance="RAZ1MovieObject", methods="auto")]
    public class RAZ1Movie extends DisplayObject {
        public var callbackTable:Object;

        public function RAZ1Movie() {
            callbackTable = new Object();
            super();
            _setCallAS3(_callAS3);
        }

        public function addCallback(functionName:String, closure:Function):void {
            if (!_interopAvailable)
                Error.throwError(IllegalOperationError, 2014);
            callbackTable[functionName] = closure;
        }

        // The legacy function's result comes back in the same array.
        public function call(functionName:String, ... rest):* {
            if (!_interopAvailable)
                Error.throwError(IllegalOperationError, 2014);
            var data:ByteArray = new ByteArray();
            data.objectEncoding = ObjectEncoding.AMF0;
            data.writeObject(rest);
            _callAS2(functionName, data);
            if (data.length != 0)
                return data.readObject();
            return null;
        }

        private function _callAS3(functionName:String, data:ByteArray):void {
            var f:Function = callbackTable[functionName];
            if (f == null)
                Error.throwError(Error, 2133, functionName);
            var args:Array = data.readObject();
            var result:* = f.apply(null, args);
            data.position = 0;
            data.length = 0;
            data.writeObject(result);
        }

        private native function get _interopAvailable():Boolean;
        private native function _callAS2(name:String, args:ByteArray):void;
        private native function _setCallAS3(closure:Function):void;
    }
}
