// Method-call tracing of the VM from script: a level for the console (file)
// target and one for the listener function. The natives answer as if
// tracing were off while the VM keeps no call traces.
package zarvel.trace {
    [native(cls="TraceClass", methods="auto")]
    public class Trace {
        public static const OFF:int = 0;
        public static const METHODS:int = 1;
        public static const METHODS_WITH_ARGS:int = 2;
        public static const METHODS_AND_LINES:int = 3;
        public static const METHODS_AND_LINES_WITH_ARGS:int = 4;
        public static const FILE:* = 1;
        public static const LISTENER:* = 2;

        public static native function setLevel(l:int, target:int = 2):void;
        public static native function getLevel(target:int = 2):int;
        // Untyped so that a wrong value meets the native's own check.
        public static native function setListener(f:*):void;
        public static native function getListener():Function;
    }
}
