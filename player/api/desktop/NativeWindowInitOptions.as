// NativeWindowInitOptions: the options a NativeWindow is made with, over
// the native creation record (WindowObject.cpp). The constructor sets the
// defaults through the setters; type and render mode keep the record's
// ("normal", "auto"), and there is no owner.
package zarvel.display {
    [native(cls="WindowInitOptionsClass", instance="WindowInitOptionsObject", methods="auto")]
    public class NativeWindowInitOptions {
        public function NativeWindowInitOptions() {
            systemChrome = NativeWindowSystemChrome.STANDARD;
            transparent = false;
            resizable = true;
            maximizable = true;
            minimizable = true;
        }

        // Names outside the tables of the record throw ArgumentError 2004.
        public native function get type():String;
        public native function set type(value:String):void;
        public native function get systemChrome():String;
        public native function set systemChrome(value:String):void;
        public native function get renderMode():String;
        public native function set renderMode(value:String):void;
        public native function get transparent():Boolean;
        public native function set transparent(value:Boolean):void;
        public native function get minimizable():Boolean;
        public native function set minimizable(value:Boolean):void;
        public native function get maximizable():Boolean;
        public native function set maximizable(value:Boolean):void;
        public native function get resizable():Boolean;
        public native function set resizable(value:Boolean):void;
        public native function get owner():NativeWindow;
        public native function set owner(value:NativeWindow):void;
    }
}
