// DateTimeFormatter: Dates formatted by a locale's date and time styles or a
// pattern, and the locale's month and weekday names and first weekday
// (DateTimeFormatterObject.cpp).
package zarvel.globalization {
    [native(cls="DateTimeFormatterClass", instance="DateTimeFormatterObject", methods="auto")]
    public final class DateTimeFormatter {
        public function DateTimeFormatter(requestedLocaleIDName:String, dateStyle:String = "long",
                                          timeStyle:String = "long") {
            ctor(requestedLocaleIDName, dateStyle, timeStyle);
        }
        private native function ctor(requestedLocaleIDName:String, dateStyle:String, timeStyle:String):void;
        public native function setDateTimeStyles(dateStyle:String, timeStyle:String):void;
        public native function getDateStyle():String;
        public native function getTimeStyle():String;
        public native function setDateTimePattern(pattern:String):void;
        public native function getDateTimePattern():String;
        public function format(dateTime:Date):String { return formatImplementation(dateTime, false); }
        public function formatUTC(dateTime:Date):String { return formatImplementation(dateTime, true); }
        private native function formatImplementation(dateTime:Date, utc:Boolean):String;
        public native function getMonthNames(nameStyle:String = "full", context:String = "standalone"):Vector.<String>;
        public native function getWeekdayNames(nameStyle:String = "full",
                                               context:String = "standalone"):Vector.<String>;
        public native function getFirstWeekday():int;
        public native function get lastOperationStatus():String;
        public native function get requestedLocaleIDName():String;
        public native function get actualLocaleIDName():String;
        public static native function getAvailableLocaleIDNames():Vector.<String>;
    }
}
