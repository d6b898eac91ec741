// The samples of one sensor object (Accelerometer, Geolocation,
// DeviceRotation): while the object has "update" listeners a timer runs at
// its interval; each firing turns the platform's latest sample, when it is
// new, into the object's "update" event, and a change of the sensor's muted
// state into a "status" event. An object with "status" listeners alone
// samples nothing: each frame only looks at the muted state. The first event is stamped with the content
// time at delivery, later ones advance by the platform's sample spacing.
// Natives in SensorNatives.cpp.
package tuvo.sensors {
    import zarvel.events.Event;
    import zarvel.display.Shape;
    import zarvel.events.EventDispatcher;
    import zarvel.events.StatusEvent;
    import zarvel.events.TimerEvent;
    import zarvel.utils.Timer;
    import zarvel.utils.getTimer;

    public final class SensorFeed {
        private var m_kind:int;
        private var m_owner:EventDispatcher;
        private var m_mutedCode:String;
        private var m_unmutedCode:String;
        private var m_makeEvent:Function;
        private var m_interval:Number = 100;
        private var m_timer:Timer = null;
        // Hears the frames while only "status" is listened for.
        private var m_mutedWatch:Shape = null;
        private var m_first:Boolean = true;
        private var m_timeBase:Number = 0;
        private var m_sampleTimeBase:Number = 0;
        private var m_lastSampleTime:Number = 0;
        private var m_lastMuted:Boolean;

        // makeEvent(time:Number, values:Array) gives the update event, or
        // null for a sample the sensor drops (it still counts as seen).
        public function SensorFeed(kind:int, owner:EventDispatcher, name:String, makeEvent:Function) {
            m_kind = kind;
            m_owner = owner;
            m_mutedCode = name + ".Muted";
            m_unmutedCode = name + ".Unmuted";
            m_makeEvent = makeEvent;
            m_lastMuted = muted;
        }

        public function get muted():Boolean { return sensorMuted(m_kind); }
        public function get interval():Number { return m_interval; }

        public function setInterval(interval:Number):void {
            if (interval < 0)
                Error.throwError(ArgumentError, 1508, "interval");
            m_interval = clampedInterval(interval);
            if (m_timer != null) {
                stopTimer();
                startTimer();
            }
        }

        // After a listener came or went.
        public function listenersChanged():void {
            var updating:Boolean = m_owner.hasEventListener("update");
            var watching:Boolean = !updating && m_owner.hasEventListener("status");
            if (!updating && !watching && m_timer == null && m_mutedWatch == null)
                return;
            if (m_timer == null && m_mutedWatch == null)
                m_lastMuted = muted;
            if (updating && m_timer == null)
                startTimer();
            else if (!updating && m_timer != null)
                stopTimer();
            if (watching && m_mutedWatch == null) {
                m_mutedWatch = new Shape();
                m_mutedWatch.addEventListener(Event.ENTER_FRAME, watchMuted);
            } else if (!watching && m_mutedWatch != null) {
                m_mutedWatch.removeEventListener(Event.ENTER_FRAME, watchMuted);
                m_mutedWatch = null;
            }
        }

        private function startTimer():void {
            m_timer = new Timer(m_interval);
            m_timer.addEventListener(TimerEvent.TIMER, deliver);
            m_timer.start();
        }

        private function stopTimer():void {
            m_timer.stop();
            m_timer.removeEventListener(TimerEvent.TIMER, deliver);
            m_timer = null;
        }

        // The muted state now, with a "status" event when it changed.
        private function noteMuted():Boolean {
            var isMuted:Boolean = muted;
            if (isMuted != m_lastMuted) {
                m_lastMuted = isMuted;
                if (m_owner.hasEventListener("status"))
                    m_owner.dispatchEvent(new StatusEvent("status", false, false,
                                                          isMuted ? m_mutedCode : m_unmutedCode, "status"));
            }
            return isMuted;
        }

        private function watchMuted(event:Event):void {
            noteMuted();
        }

        private function deliver(event:TimerEvent):void {
            var isMuted:Boolean = noteMuted();
            var stamp:Number = sampleTime(m_kind);
            if (!(stamp > m_lastSampleTime) || isMuted || !m_owner.hasEventListener("update"))
                return;
            m_lastSampleTime = stamp;
            var time:Number;
            if (m_first) {
                m_first = false;
                m_timeBase = getTimer();
                m_sampleTimeBase = stamp;
                time = m_timeBase;
            } else {
                time = m_timeBase + (stamp - m_sampleTimeBase);
            }
            var values:Array = [];
            for (var i:int = 0; i < 8; i++)
                values.push(sampleValue(m_kind, i));
            var update:Event = m_makeEvent(time, values);
            if (update != null)
                m_owner.dispatchEvent(update);
        }

        public static native function sensorSupported(kind:int):Boolean;
        public static native function sensorMuted(kind:int):Boolean;
        // SecurityError 3205 unless the calling code is the application's.
        public static native function requireApplicationSandbox():void;
        // PermissionError 3800 unless the location is granted (always or
        // while in use).
        public static native function requireLocationPermission():void;
        // The player's API level (its SWF version limit).
        public static native function apiLevel():int;
        // The permission manager of the device's location.
        public static native function locationPermission():Object;
        // The interval as an unsigned 32-bit count (saturated; NaN gives 0),
        // at least the platform's shortest.
        private static native function clampedInterval(interval:Number):Number;
        // The latest sample's timestamp (-1: none) and its values.
        private static native function sampleTime(kind:int):Number;
        private static native function sampleValue(kind:int, index:int):Number;
    }
}
