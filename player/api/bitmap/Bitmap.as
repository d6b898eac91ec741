// Bitmap: a display object showing a BitmapData (natives in
// BitmapObject.cpp).
package zarvel.display {
    [native(cls="BitmapClass", instance="BitmapObject", methods="auto")]
    public class Bitmap extends DisplayObject {
        public function Bitmap(bitmapData:BitmapData = null, pixelSnapping:String = "auto",
                               smoothing:Boolean = false) {
            super();
            ctor(bitmapData, pixelSnapping, smoothing);
        }
        private native function ctor(bitmapData:BitmapData, pixelSnapping:String, smoothing:Boolean):void;
        public native function get bitmapData():BitmapData;
        public native function set bitmapData(value:BitmapData):void;
        public native function get pixelSnapping():String;
        public native function set pixelSnapping(value:String):void;
        public native function get smoothing():Boolean;
        public native function set smoothing(value:Boolean):void;
    }
}
