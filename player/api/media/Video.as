// Video: a display object whose node shows the pictures of what is
// attached to it (a NetStream or a camera); natives in VideoObject.cpp.
package zarvel.media {
    import zarvel.display.DisplayObject;
    import zarvel.net.NetStream;

    [native(cls="VideoClass", instance="VideoObject", methods="auto")]
    public class Video extends DisplayObject {
        public function Video(width:int = 320, height:int = 240) {
            super();
            ctor(width, height);
        }
        private native function ctor(width:int, height:int):void;
        public native function get deblocking():int;
        public native function set deblocking(value:int):void;
        public native function get smoothing():Boolean;
        public native function set smoothing(value:Boolean):void;
        public native function get videoWidth():int;
        public native function get videoHeight():int;
        public native function clear():void;
        public native function attachNetStream(netStream:NetStream):void;
        public native function attachCamera(camera:Object):void;
    }
}
