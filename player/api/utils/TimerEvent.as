// The event of Timer: "timer" after each delay, "timerComplete" when the
// repeat count is reached.
package zarvel.events {
    public class TimerEvent extends Event {
        public static const TIMER:String = "timer";
        public static const TIMER_COMPLETE:String = "timerComplete";

        public function TimerEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
        override public function clone():Event { return new TimerEvent(type, bubbles, cancelable); }
        override public function toString():String {
            return formatToString("TimerEvent", "type", "bubbles", "cancelable", "eventPhase");
        }
        // Asks for a screen update after this event (the frame loop draws
        // one frame per event at most).
        public native function updateAfterEvent():void;
    }
}
