// The names of the window interface: resize edges, render modes, window
// types, system chromes and display states. The natives take a few more
// than these name (window types "modal" and "embedded", chrome "utility").
package zarvel.display {
    public final class NativeWindowResize {
        public static const TOP:String = "T";
        public static const LEFT:String = "L";
        public static const BOTTOM:String = "B";
        public static const RIGHT:String = "R";
        public static const TOP_LEFT:String = "TL";
        public static const TOP_RIGHT:String = "TR";
        public static const BOTTOM_LEFT:String = "BL";
        public static const BOTTOM_RIGHT:String = "BR";
        public static const NONE:String = "";
        public function NativeWindowResize() {}
    }

    public final class NativeWindowRenderMode {
        public static const AUTO:String = "auto";
        public static const CPU:String = "cpu";
        public static const DIRECT:String = "direct";
        public static const GPU:String = "gpu";
        public function NativeWindowRenderMode() {}
    }

    public final class NativeWindowType {
        public static const NORMAL:String = "normal";
        public static const LIGHTWEIGHT:String = "lightweight";
        public static const UTILITY:String = "utility";
        public function NativeWindowType() {}
    }

    public final class NativeWindowSystemChrome {
        public static const NONE:String = "none";
        public static const STANDARD:String = "standard";
        public static const ALTERNATE:String = "alternate";
        public function NativeWindowSystemChrome() {}
    }

    public final class NativeWindowDisplayState {
        public static const NORMAL:String = "normal";
        public static const MAXIMIZED:String = "maximized";
        public static const MINIMIZED:String = "minimized";
        public function NativeWindowDisplayState() {}
    }
}
