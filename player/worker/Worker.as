// Workers: WorkerDomain creates and lists them, Worker is one of them
// (start, terminate, state, shared properties, channels), MessageChannel
// carries values from one worker to another. The natives live beside
// (player/worker); these halves forward to them.
package zarvel.system {
    import zarvel.events.EventDispatcher;
    import zarvel.utils.ByteArray;

    [native(cls="WorkerDomainClass", instance="WorkerDomainObject", methods="auto")]
    public final class WorkerDomain {
        private static var _current:WorkerDomain;
        public function WorkerDomain() {
            super();
        }
        public static function get current():WorkerDomain {
            if (_current == null)
                _current = currentDomain();
            return _current;
        }
        private static native function currentDomain():WorkerDomain;
        public static native function get isSupported():Boolean;
        public native function createWorker(swf:ByteArray, giveAppPrivileges:Boolean = false):Worker;
        public function listWorkers():Vector.<Worker> {
            var list:Vector.<Worker> = new Vector.<Worker>();
            for each (var w:Worker in runningWorkers())
                list.push(w);
            return list;
        }
        private native function runningWorkers():Array;
    }

    [native(cls="WorkerClass", instance="WorkerObject", methods="auto")]
    public final class Worker extends EventDispatcher {
        private static var _current:Worker;
        public function Worker() {
            super();
        }
        public static function get current():Worker {
            if (_current == null)
                _current = currentWorker();
            return _current;
        }
        private static native function currentWorker():Worker;
        public static native function get isSupported():Boolean;
        public native function get isPrimordial():Boolean;
        public function get state():String {
            return internalGetState();
        }
        public native function start():void;
        public native function terminate():Boolean;
        public function getSharedProperty(key:String):* {
            return internalGetSharedProperty(key);
        }
        public function setSharedProperty(key:String, value:*):void {
            internalSetSharedProperty(key, value);
        }
        public native function createMessageChannel(receiver:Worker):MessageChannel;
        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                                  priority:int = 0, useWeakReference:Boolean = false):void {
            internalAddEventListener(type, listener, useCapture, priority, useWeakReference);
        }
        override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void {
            internalRemoveEventListener(type, listener, useCapture);
        }
        private native function internalGetState():String;
        private native function internalGetSharedProperty(key:String):*;
        private native function internalSetSharedProperty(key:String, value:*):void;
        private native function internalAddEventListener(type:String, listener:Function, useCapture:Boolean,
                                                         priority:int, useWeakReference:Boolean):void;
        private native function internalRemoveEventListener(type:String, listener:Function, useCapture:Boolean):void;
    }

    public final class WorkerState {
        public static const NEW:String = "new";
        public static const RUNNING:String = "running";
        public static const TERMINATED:String = "terminated";
    }

    [native(cls="MessageChannelClass", instance="MessageChannelObject", methods="auto")]
    public final class MessageChannel extends EventDispatcher {
        public function MessageChannel() {
            super();
        }
        public native function send(arg:*, queueLimit:int = -1):void;
        public native function receive(blockUntilReceived:Boolean = false):*;
        public native function get messageAvailable():Boolean;
        public native function get state():String;
        public native function close():void;
        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                                  priority:int = 0, useWeakReference:Boolean = false):void {
            internalAddEventListener(type, listener, useCapture, priority, useWeakReference);
        }
        // Always the listener registered without capture.
        override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void {
            internalRemoveEventListener(type, listener, false);
        }
        override public function toString():String {
            return "[object MessageChannel]";
        }
        private native function internalAddEventListener(type:String, listener:Function, useCapture:Boolean,
                                                         priority:int, useWeakReference:Boolean):void;
        private native function internalRemoveEventListener(type:String, listener:Function, useCapture:Boolean):void;
    }

    public final class MessageChannelState {
        public static const OPEN:String = "open";
        public static const CLOSING:String = "closing";
        public static const CLOSED:String = "closed";
    }
}
