// MovieClip: a Sprite with a timeline (natives in MovieClip.cpp), and the
// two records that describe a timeline, Scene and FrameLabel.
package zarvel.display {
    import zarvel.events.EventDispatcher;

    [native(cls="MovieClipClass", instance="MovieClipObject", methods="auto")]
    public dynamic class MovieClip extends Sprite {
        public function MovieClip() { super(); }
        public native function play():void;
        public native function stop():void;
        public native function nextFrame():void;
        public native function prevFrame():void;
        public native function gotoAndPlay(frame:Object, scene:String = null):void;
        public native function gotoAndStop(frame:Object, scene:String = null):void;
        public native function nextScene():void;
        public native function prevScene():void;
        public native function get currentFrame():int;
        public native function get totalFrames():int;
        public native function get framesLoaded():int;
        public native function get currentScene():Scene;
        public native function get scenes():Array;
        public native function get currentLabel():String;
        public native function get currentFrameLabel():String;
        public function get currentLabels():Array { return currentScene.labels; }
        public native function get isPlaying():Boolean;
        public native function get enabled():Boolean;
        public native function set enabled(value:Boolean):void;
        public native function get trackAsMenu():Boolean;
        public native function set trackAsMenu(value:Boolean):void;
        public native function addFrameScript(...rest):void;
    }

    public final class Scene {
        private var _name:String;
        private var _labels:Array;
        private var _numFrames:int;
        public function Scene(name:String, labels:Array, numFrames:int) {
            _name = name;
            _labels = labels;
            _numFrames = numFrames;
        }
        public function get name():String { return _name; }
        public function get labels():Array { return _labels; }
        public function get numFrames():int { return _numFrames; }
    }

    // A label of a timeline: its frame counts from 1 within its scene. The
    // labels a clip hands out hear "frameLabel" when the clip stands on
    // their frame (natives in FrameLabelObject.cpp).
    [native(cls="FrameLabelClass", instance="FrameLabelObject", methods="auto")]
    public final class FrameLabel extends EventDispatcher {
        public function FrameLabel(name:String, frame:int) {
            super(null);
            ctor(name, frame);
        }
        public native function get name():String;
        public native function get frame():int;
        private native function ctor(name:String, frame:int):void;
    }
}
