// The pointer's cursor: the stage host chooses it, the desktop window
// shows it and the headless shell records it. Mouse is static only; the
// cursor names and the record of a custom cursor go with it.
package zarvel.ui {
    import zarvel.display.BitmapData;
    import zarvel.geom.Point;

    public final class Mouse {
        public function Mouse() { Error.throwError(ArgumentError, 2012, "Mouse"); }
        public static native function show():void;
        public static native function hide():void;
        public static native function get cursor():String;
        public static native function set cursor(value:String):void;
        public static native function registerCursor(name:String, cursor:Object):void;
        public static native function unregisterCursor(name:String):void;
        public static native function get supportsCursor():Boolean;
        public static native function get supportsNativeCursor():Boolean;
    }

    public final class MouseCursor {
        public static const AUTO:String = "auto";
        public static const ARROW:String = "arrow";
        public static const BUTTON:String = "button";
        public static const HAND:String = "hand";
        public static const IBEAM:String = "ibeam";
    }

    // A custom cursor as registerCursor takes it: its frames, the point of
    // a frame that is the pointer's position, and the frames' rate (frames a
    // second). The player keeps no custom cursor, so the record is only what
    // the script stored.
    public final class MouseCursorData {
        private var m_data:Vector.<BitmapData>;
        private var m_hotSpot:Point = new Point(0, 0);
        private var m_frameRate:Number = 0;
        public function MouseCursorData() {}
        public function get data():Vector.<BitmapData> { return m_data; }
        public function set data(value:Vector.<BitmapData>):void { m_data = value; }
        public function get hotSpot():Point { return m_hotSpot; }
        public function set hotSpot(value:Point):void { m_hotSpot = value; }
        public function get frameRate():Number { return m_frameRate; }
        public function set frameRate(value:Number):void { m_frameRate = value; }
    }
}
