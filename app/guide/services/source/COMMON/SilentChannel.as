package source.COMMON {
    import zarvel.events.EventDispatcher;
    import zarvel.utils.getTimer;

    // The narration channel of a build whose player has no sound yet: it
    // plays nothing, and its position runs on the player's clock from its
    // start, so the cue timers reveal the animated menus' pictures on time.
    public class SilentChannel extends EventDispatcher {
        private var startedAt:Number = NaN;
        private var stoppedAt:Number = 0;

        public function start():void {
            startedAt = getTimer();
        }

        // In milliseconds since the start; it keeps its value after stop().
        public function get position():Number {
            return isNaN(startedAt) ? stoppedAt : getTimer() - startedAt;
        }

        public function stop():void {
            stoppedAt = position;
            startedAt = NaN;
        }
    }
}
