// Timer: "timer" events at a fixed delay and "timerComplete" after a given
// number of repetitions, on the player's timer list; and the interval
// functions built on it.
package zarvel.utils {
    import zarvel.events.EventDispatcher;
    import zarvel.events.TimerEvent;

    [native(cls="TimerClass", instance="TimerObject", methods="auto")]
    public class Timer extends EventDispatcher {
        private var m_delay:Number = NaN;
        private var m_repeatCount:int;
        private var m_iteration:int;

        public function Timer(delay:Number, repeatCount:int = 0) {
            super();
            if (delay < 0 || !isFinite(delay))
                Error.throwError(RangeError, 2066);
            m_repeatCount = repeatCount;
            m_delay = delay;
        }

        public function get delay():Number { return m_delay; }
        public function set delay(value:Number):void {
            if (value < 0 || !isFinite(value))
                Error.throwError(RangeError, 2066);
            m_delay = value;
            if (running) {
                stop();
                start();
            }
        }
        public function get repeatCount():int { return m_repeatCount; }
        public function set repeatCount(value:int):void {
            m_repeatCount = value;
            if (running && value != 0 && m_iteration >= value)
                stop();
        }
        public function get currentCount():int { return m_iteration; }
        public native function get running():Boolean;

        public function start():void {
            if (!running)
                _start(m_delay, tick);
        }
        public native function stop():void;
        public function reset():void {
            if (running)
                stop();
            m_iteration = 0;
        }

        private function tick():void {
            m_iteration++;
            _timerDispatch();
            if (m_repeatCount != 0 && m_iteration >= m_repeatCount) {
                stop();
                dispatchEvent(new TimerEvent(TimerEvent.TIMER_COMPLETE, false, false));
            }
        }
        private native function _start(delay:Number, closure:Function):void;
        private native function _timerDispatch():void;
    }

    // The timer behind setTimeout and setInterval. Ids count up from 1 and are
    // never reused; only the live timers are kept, by id.
    internal final class SetIntervalTimer extends Timer {
        private static var nextId:uint = 0;
        private static var live:Object = {};

        internal var id:uint;
        private var closure:Function;
        private var rest:Array;

        public function SetIntervalTimer(closure:Function, delay:Number, repeats:Boolean, rest:Array) {
            super(delay, repeats ? 0 : 1);
            this.closure = closure;
            this.rest = rest;
            addEventListener(TimerEvent.TIMER, onTimer, false, 0, false);
            start();
            id = ++nextId;
            live[id] = this;
        }

        private function onTimer(event:TimerEvent):void {
            closure.apply(null, rest);
            if (repeatCount == 1 && live[id] === this)
                delete live[id];
        }

        internal static function clearInterval(id:uint):void {
            var timer:SetIntervalTimer = live[id] as SetIntervalTimer;
            if (timer) {
                timer.stop();
                delete live[id];
            }
        }
    }

    public function setTimeout(closure:Function, delay:Number, ... rest):uint {
        return new SetIntervalTimer(closure, delay, false, rest).id;
    }
    public function setInterval(closure:Function, delay:Number, ... rest):uint {
        return new SetIntervalTimer(closure, delay, true, rest).id;
    }
    public function clearTimeout(id:uint):void { SetIntervalTimer.clearInterval(id); }
    public function clearInterval(id:uint):void { SetIntervalTimer.clearInterval(id); }
}
