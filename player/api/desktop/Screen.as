// The device's displays: each Screen is a snapshot of one (its bounds, the
// part system bars leave, the safe area, depth, scale and current mode),
// made by the class members from what the platform describes; ScreenMode
// is one mode a screen offers.
package zarvel.display {
    import zarvel.events.EventDispatcher;
    import zarvel.geom.Rectangle;

    [native(cls="ScreenClass", instance="ScreenObject", methods="auto")]
    public final class Screen extends EventDispatcher {
        public function Screen() { super(); }

        public static native function get mainScreen():Screen;
        public static native function get screens():Array;
        public static native function getScreensForRectangle(rect:Rectangle):Array;

        public native function get bounds():Rectangle;
        public native function get visibleBounds():Rectangle;
        public native function get safeArea():Rectangle;
        public native function get colorDepth():int;
        public native function get contentsScaleFactor():Number;
        public native function get modes():Array;
        public native function get mode():ScreenMode;
        public native function set mode(value:ScreenMode):void;
    }

    [native(cls="ScreenModeClass", instance="ScreenModeObject", methods="auto")]
    public class ScreenMode {
        public function ScreenMode() {}
        public native function get width():int;
        public native function get height():int;
        public native function get refreshRate():int;
        public native function get colorDepth():int;
    }
}
