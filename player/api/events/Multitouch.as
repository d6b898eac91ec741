// The touch input modes: which touches the player delivers as touch or
// gesture events besides the first finger's mouse events.
package zarvel.ui {
    public final class Multitouch {
        public function Multitouch() { Error.throwError(ArgumentError, 2012, "Multitouch"); }
        public static native function get inputMode():String;
        public static native function set inputMode(value:String):void;
        public static native function get supportsTouchEvents():Boolean;
        public static native function get supportsGestureEvents():Boolean;
        public static native function get maxTouchPoints():int;
        public static native function get mapTouchToMouse():Boolean;
        public static native function set mapTouchToMouse(value:Boolean):void;
        // A new vector on every read: changes to it never reach the player.
        public static function get supportedGestures():Vector.<String> {
            return Vector.<String>(["gestureZoom", "gesturePan", "gestureRotate", "gestureTwoFingerTap",
                                    "gestureSwipe"]);
        }
    }

    public final class MultitouchInputMode {
        public static const NONE:String = "none";
        public static const GESTURE:String = "gesture";
        public static const TOUCH_POINT:String = "touchPoint";
    }
}

// The kinds of touch screen Capabilities.touchscreenType names.
package zarvel.system {
    public final class TouchscreenType {
        public static const FINGER:String = "finger";
        public static const STYLUS:String = "stylus";
        public static const NONE:String = "none";
    }
}
