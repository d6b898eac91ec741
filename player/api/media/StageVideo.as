// StageVideo: a video plane under the stage that shows a NetStream or a
// camera instead of drawing its frames into the display list. The stage
// makes one per plane its display offers (Stage.stageVideos); script only
// reads them. Natives in StageVideoObject.cpp; the script half checks for
// null arguments, the natives check the numbers.
package zarvel.media {
    import zarvel.events.EventDispatcher;
    import zarvel.geom.Point;
    import zarvel.geom.Rectangle;
    import zarvel.net.NetStream;

    [native(cls="StageVideoClass", instance="StageVideoObject", methods="auto")]
    public class StageVideo extends EventDispatcher {
        public function StageVideo() { super(); }

        public function get viewPort():Rectangle {
            return new Rectangle(viewPortX, viewPortY, viewPortRight - viewPortX, viewPortBottom - viewPortY);
        }
        public function set viewPort(rect:Rectangle):void {
            if (rect == null)
                Error.throwError(TypeError, 2007, "rect");
            storeViewPort(rect.x, rect.y, rect.width, rect.height);
        }
        public function get pan():Point { return new Point(panX, panY); }
        public function set pan(point:Point):void {
            if (point == null)
                Error.throwError(TypeError, 2007, "pan");
            storePan(point.x, point.y);
        }
        public function get zoom():Point { return new Point(zoomX, zoomY); }
        public function set zoom(point:Point):void {
            if (point == null)
                Error.throwError(TypeError, 2007, "zoom");
            storeZoom(point.x, point.y);
        }

        public native function get depth():int;
        public native function set depth(value:int):void;
        public native function get videoWidth():int;
        public native function get videoHeight():int;
        public native function get colorSpaces():Vector.<String>;
        public native function attachNetStream(netStream:NetStream):void;
        public native function attachCamera(theCamera:Object):void;

        private native function get viewPortX():Number;
        private native function get viewPortY():Number;
        private native function get viewPortRight():Number;
        private native function get viewPortBottom():Number;
        private native function get panX():Number;
        private native function get panY():Number;
        private native function get zoomX():Number;
        private native function get zoomY():Number;
        private native function storeViewPort(x:Number, y:Number, width:Number, height:Number):void;
        private native function storePan(x:Number, y:Number):void;
        private native function storeZoom(x:Number, y:Number):void;
    }
}
