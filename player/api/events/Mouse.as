// The pointer's cursor. This platform draws no cursor of its own: the
// cursor reads null and cursor requests change nothing.
package zarvel.ui {
    public final class Mouse {
        public static native function show():void;
        public static native function hide():void;
        public static native function get cursor():String;
        public static native function set cursor(value:String):void;
        public static native function registerCursor(name:String, cursor:Object):void;
        public static native function unregisterCursor(name:String):void;
        public static native function get supportsCursor():Boolean;
        public static native function get supportsNativeCursor():Boolean;
    }
}
