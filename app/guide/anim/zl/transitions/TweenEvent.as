package zl.transitions {
    import zarvel.events.Event;

    // A tween's progress: its time and value when the event was made.
    public class TweenEvent extends Event {
        public static const MOTION_START:String = "motionStart";
        public static const MOTION_STOP:String = "motionStop";
        public static const MOTION_FINISH:String = "motionFinish";
        public static const MOTION_CHANGE:String = "motionChange";
        public static const MOTION_RESUME:String = "motionResume";
        public static const MOTION_LOOP:String = "motionLoop";

        public var time:Number = NaN;
        public var position:Number = NaN;

        public function TweenEvent(type:String, time:Number, position:Number, bubbles:Boolean = false,
                                   cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
            this.time = time;
            this.position = position;
        }

        override public function clone():Event {
            return new TweenEvent(type, time, position, bubbles, cancelable);
        }
    }
}
