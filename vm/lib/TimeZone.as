// TimeZone: the system's time zones by name, their offsets from UTC, and
// the zone Date can be told to use as local time (Date.localTimeZone).
package {
    [native(cls="TimeZoneClass", instance="TimeZoneObject", methods="auto")]
    public final class TimeZone {
        // Every zone name the system knows, sorted without regard to case;
        // the same vector on every read.
        public static native function get availableTimeZoneNames():Vector.<String>;
        // The zone of that name, the system's own zone for null, or null
        // when the system has no such zone.
        public static native function getTimeZone(name:String):TimeZone;

        // A TimeZone made here has no zone: it answers null, false and 0.
        public function TimeZone() {}

        public native function get displayName():String;
        public native function get usesDaylightSavings():Boolean;
        // Milliseconds east of UTC outside daylight saving, and the whole
        // offset during it.
        public native function get rawOffset():int;
        public native function get daylightSavingsOffset():int;
        // Milliseconds east of UTC at the date's time.
        public native function getOffset(date:Date):int;
    }
}
