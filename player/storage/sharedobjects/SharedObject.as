// SharedObject: a named bag of values that outlives the run. The methods
// become command codes of the shared-object dispatcher (invoke); the
// natives are in SharedObjectNatives.cpp, the store in SharedObjectCore.
// A remote one (getRemote) mirrors the values a media server keeps over a
// NetConnection (RemoteSharedObject): its methods go to remote(), and what
// the server reports comes back through remoteSync, remoteStatus and
// remoteMessage.
package zarvel.net {
    import zarvel.events.AsyncErrorEvent;
    import zarvel.events.EventDispatcher;
    import zarvel.events.NetStatusEvent;
    import zarvel.events.SyncEvent;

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
        public static function getRemote(name:String, remotePath:String = null, persistence:Object = false,
                                         secure:Boolean = false):SharedObject {
            var so:SharedObject = openRemote(name, remotePath, persistence, secure);
            so.bindRemote(so.remoteSync, so.remoteStatus, so.remoteMessage);
            return so;
        }
        private static native function openRemote(name:String, remotePath:String, persistence:Object,
                                                  secure:Boolean):SharedObject;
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
        private native function get isRemote():Boolean;
        private native function bindRemote(sync:Function, status:Function, message:Function):void;
        private native function remote(code:uint, args:Array):*;

        private function remoteSync(changes:Array):void {
            if (hasEventListener(SyncEvent.SYNC))
                dispatchEvent(new SyncEvent(SyncEvent.SYNC, false, false, changes));
        }

        private function remoteStatus(code:String, level:String):void {
            dispatchEvent(new NetStatusEvent(NetStatusEvent.NET_STATUS, false, false, {code: code, level: level}));
        }

        // A server's message calls the client's method of that name. A
        // method the client lacks is no error (the message is ignored); one
        // that throws, or a member that is no function, is reported as an
        // asyncError carrying what was thrown.
        private function remoteMessage(handler:String, args:Array):void {
            var target:Object = client;
            var f:* = undefined;
            try {
                f = target[handler];
            } catch (e:Error) {
                f = undefined;
            }
            if (f === undefined)
                return;
            try {
                if (!(f is Function))
                    Error.throwError(TypeError, 1006, handler);
                (f as Function).apply(target, args);
            } catch (thrown:*) {
                var error:Error = new Error("Error #2095: zarvel.net.SharedObject was unable to invoke callback " + handler + ".", 2095);
                var cause:Error = thrown as Error;
                dispatchEvent(new AsyncErrorEvent(AsyncErrorEvent.ASYNC_ERROR, false, false, error.message, cause ? cause : error));
            }
        }

        public function connect(myConnection:NetConnection, params:String = null):void {
            if (isRemote) {
                if (!Boolean(remote(kConnect, [myConnection, params])))
                    Error.throwError(Error, 2139);
                return;
            }
            if (!Boolean(invoke(kConnect, myConnection, params)))
                Error.throwError(Error, 2139);
        }

        public function close():void {
            if (isRemote) {
                remote(kClose, []);
                return;
            }
            invoke(kClose);
        }

        public function flush(minDiskSpace:int = 0):String {
            if (isRemote)
                return SharedObjectFlushStatus.FLUSHED;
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
            if (isRemote)
                return 0;
            return uint(invoke(kGetSize));
        }

        public function set fps(updatesPerSecond:Number):void {
            if (isRemote) {
                remote(kSetFps, [updatesPerSecond]);
                return;
            }
            invoke(kSetFps, updatesPerSecond);
        }

        public function send(...args):void {
            if (isRemote) {
                remote(kSend, args);
                return;
            }
            invokeWithArgsArray(kSend, args);
        }

        public function clear():void {
            if (isRemote) {
                // Every member goes, and the server is asked to remove it.
                var names:Array = [];
                for (var n:String in data)
                    names.push(n);
                for each (var m:String in names) {
                    delete data[m];
                    setDirty(m);
                }
                return;
            }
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
