// SharedObject: a named bag of values that outlives the run. The methods
// become command codes of the shared-object dispatcher (invoke); the
// natives are in SharedObjectNatives.cpp, the store in SharedObjectCore.
package zarvel.net {
    import zarvel.events.EventDispatcher;

    [native(cls="SharedObjectClass", instance="SharedObjectObject", methods="auto")]
    public class SharedObject extends EventDispatcher {
        public static const kConnect:uint = 0;
        public static const kSend:uint = 1;
        public static const kFlush:uint = 2;
        public static const kClose:uint = 3;
        public static const kGetSize:uint = 4;
        public static const kSetFps:uint = 5;
        public static const kClear:uint = 6;

        public function SharedObject() {
            super();
        }

        public static native function getLocal(name:String, localPath:String = null,
                                               secure:Boolean = false):SharedObject;
        public static native function getRemote(name:String, remotePath:String = null, persistence:Object = false,
                                                secure:Boolean = false):SharedObject;
        public static native function deleteAll(url:String):int;
        public static native function getDiskUsage(url:String):int;
        public static native function get defaultObjectEncoding():uint;
        public static native function set defaultObjectEncoding(version:uint):void;
        private static native function get preventBackupImpl():Boolean;
        private static native function set preventBackupImpl(value:Boolean):void;

        public static function get preventBackup():Boolean {
            return preventBackupImpl;
        }
        public static function set preventBackup(value:Boolean):void {
            preventBackupImpl = value;
        }

        public native function get data():Object;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get client():Object;
        public native function set client(object:Object):void;
        public native function setDirty(propertyName:String):void;
        private native function invoke(code:uint, ...args):*;
        private native function invokeWithArgsArray(code:uint, args:Array):*;

        public function connect(myConnection:NetConnection, params:String = null):void {
            if (!Boolean(invoke(kConnect, myConnection, params)))
                Error.throwError(Error, 2139);
        }

        public function close():void {
            invoke(kClose);
        }

        public function flush(minDiskSpace:int = 0):String {
            var kept:Boolean = preventBackupImpl;
            var answer:* = invoke(kFlush, minDiskSpace);
            if (answer === undefined)
                answer = null;
            if (answer == true) {
                if (preventBackupImpl != kept)
                    preventBackupImpl = kept;
                return SharedObjectFlushStatus.FLUSHED;
            }
            if (answer == "pending")
                return SharedObjectFlushStatus.PENDING;
            Error.throwError(Error, 2130);
            return null;
        }

        public function get size():uint {
            return uint(invoke(kGetSize));
        }

        public function set fps(updatesPerSecond:Number):void {
            invoke(kSetFps, updatesPerSecond);
        }

        public function send(...args):void {
            invokeWithArgsArray(kSend, args);
        }

        public function clear():void {
            invoke(kClear);
        }

        public function setProperty(propertyName:String, value:Object = null):void {
            if (data[propertyName] != value) {
                data[propertyName] = value;
                setDirty(propertyName);
            }
        }
    }
}
