// System: the script's window on the runtime itself: the heap's memory
// counters, collection, pausing and leaving the player, the legacy
// clipboard setter, the code-page switch of legacy text, the one IME
// object, and a few diagnostic switches. Static only.
package zarvel.system {
    [native(cls="SystemClass", methods="auto")]
    public final class System {
        private static var theIME:IME = null;

        // The one IME object, made on first read; none in a background
        // worker.
        public static function get ime():IME {
            if (!_isPrimordialPlayer())
                return null;
            if (theIME == null)
                theIME = new IME();
            return theIME;
        }
        public static native function setClipboard(string:String):void;
        // totalMemoryNumber while it fits an unsigned integer, else 0.
        public static function get totalMemory():uint {
            var n:Number = totalMemoryNumber;
            return (n >= 0 && n <= 4294967295 && n == Math.floor(n)) ? uint(n) : 0;
        }
        public static native function get totalMemoryNumber():Number;
        public static native function get freeMemory():Number;
        public static native function get privateMemory():Number;
        public static native function get processCPUUsage():Number;
        public static native function get useCodePage():Boolean;
        public static native function set useCodePage(value:Boolean):void;
        public static native function get vmVersion():String;
        public static native function pause():void;
        public static native function resume():void;
        public static native function exit(code:uint):void;
        public static native function gc():void;
        public static native function pauseForGCIfCollectionImminent(imminence:Number = 0.75):void;
        public static native function disposeXML(node:XML):void;
        public static function output(s:String):void {}
        public static function input():String { return null; }
        public static function error(s:String):void {}
        public static native function set poisonStrings(value:Boolean):void;
        public static native function clone(command:String = null):void;
        public static native function get containsDebugInfo():Boolean;

        private static native function _isPrimordialPlayer():Boolean;
    }
}
