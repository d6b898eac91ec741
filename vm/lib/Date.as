// Date: a time value (milliseconds since 1970 UTC, NaN when invalid) with its
// fields in UTC and local time. The natives do the work; this half gives the
// class its AS3 methods, its property accessors and the prototype functions
// that plain ECMAScript code calls.
package {
    [native(cls="DateClass", instance="DateObject", methods="auto")]
    public final dynamic class Date {
        public static const length:int = 7;

        public static native function parse(s:* = undefined):Number;
        public static native function UTC(year:Number, month:Number, date:Number = 1, hours:Number = 0,
                                          minutes:Number = 0, seconds:Number = 0, ms:Number = 0, ...rest):Number;
        // The zone every conversion between UTC and local time uses in the
        // whole process while one is set; null for the system's zone.
        public static native function get localTimeZone():TimeZone;
        public static native function set localTimeZone(zone:TimeZone):void;

        // The whole construction is native; this only runs for the record.
        public function Date(year:* = undefined, month:* = undefined, date:* = undefined, hours:* = undefined,
                             minutes:* = undefined, seconds:* = undefined, ms:* = undefined) {}

        private native function _toString(kind:int):String;
        private native function _setTime(t:Number):Number;

        AS3 function toString():String { return _toString(0); }
        AS3 function toDateString():String { return _toString(1); }
        AS3 function toTimeString():String { return _toString(2); }
        AS3 function toLocaleString():String { return _toString(3); }
        AS3 function toLocaleDateString():String { return _toString(4); }
        AS3 function toLocaleTimeString():String { return _toString(5); }
        AS3 function toUTCString():String { return _toString(6); }
        AS3 function setTime(t:* = undefined):Number { return _setTime(Number(t)); }

        AS3 native function valueOf():Number;
        AS3 native function getUTCFullYear():Number;
        AS3 native function getUTCMonth():Number;
        AS3 native function getUTCDate():Number;
        AS3 native function getUTCDay():Number;
        AS3 native function getUTCHours():Number;
        AS3 native function getUTCMinutes():Number;
        AS3 native function getUTCSeconds():Number;
        AS3 native function getUTCMilliseconds():Number;
        AS3 native function getFullYear():Number;
        AS3 native function getMonth():Number;
        AS3 native function getDate():Number;
        AS3 native function getDay():Number;
        AS3 native function getHours():Number;
        AS3 native function getMinutes():Number;
        AS3 native function getSeconds():Number;
        AS3 native function getMilliseconds():Number;
        AS3 native function getTimezoneOffset():Number;
        AS3 native function getTime():Number;

        // The setters see exactly the arguments of the call: an argument
        // given as undefined makes the date invalid, a missing one keeps its
        // field. Each reads at most as many as its field and the finer ones
        // below it take (year, month, date; hours to milliseconds).
        AS3 native function setFullYear(...args):Number;
        AS3 native function setMonth(...args):Number;
        AS3 native function setDate(...args):Number;
        AS3 native function setHours(...args):Number;
        AS3 native function setMinutes(...args):Number;
        AS3 native function setSeconds(...args):Number;
        AS3 native function setMilliseconds(...args):Number;
        AS3 native function setUTCFullYear(...args):Number;
        AS3 native function setUTCMonth(...args):Number;
        AS3 native function setUTCDate(...args):Number;
        AS3 native function setUTCHours(...args):Number;
        AS3 native function setUTCMinutes(...args):Number;
        AS3 native function setUTCSeconds(...args):Number;
        AS3 native function setUTCMilliseconds(...args):Number;

        public function get fullYear():Number { return AS3::getFullYear(); }
        public function set fullYear(value:Number):void { AS3::setFullYear(value); }
        public function get month():Number { return AS3::getMonth(); }
        public function set month(value:Number):void { AS3::setMonth(value); }
        public function get date():Number { return AS3::getDate(); }
        public function set date(value:Number):void { AS3::setDate(value); }
        public function get hours():Number { return AS3::getHours(); }
        public function set hours(value:Number):void { AS3::setHours(value); }
        public function get minutes():Number { return AS3::getMinutes(); }
        public function set minutes(value:Number):void { AS3::setMinutes(value); }
        public function get seconds():Number { return AS3::getSeconds(); }
        public function set seconds(value:Number):void { AS3::setSeconds(value); }
        public function get milliseconds():Number { return AS3::getMilliseconds(); }
        public function set milliseconds(value:Number):void { AS3::setMilliseconds(value); }
        public function get fullYearUTC():Number { return AS3::getUTCFullYear(); }
        public function set fullYearUTC(value:Number):void { AS3::setUTCFullYear(value); }
        public function get monthUTC():Number { return AS3::getUTCMonth(); }
        public function set monthUTC(value:Number):void { AS3::setUTCMonth(value); }
        public function get dateUTC():Number { return AS3::getUTCDate(); }
        public function set dateUTC(value:Number):void { AS3::setUTCDate(value); }
        public function get hoursUTC():Number { return AS3::getUTCHours(); }
        public function set hoursUTC(value:Number):void { AS3::setUTCHours(value); }
        public function get minutesUTC():Number { return AS3::getUTCMinutes(); }
        public function set minutesUTC(value:Number):void { AS3::setUTCMinutes(value); }
        public function get secondsUTC():Number { return AS3::getUTCSeconds(); }
        public function set secondsUTC(value:Number):void { AS3::setUTCSeconds(value); }
        public function get millisecondsUTC():Number { return AS3::getUTCMilliseconds(); }
        public function set millisecondsUTC(value:Number):void { AS3::setUTCMilliseconds(value); }
        public function get time():Number { return AS3::getTime(); }
        public function set time(value:Number):void { AS3::setTime(value); }
        public function get timezoneOffset():Number { return AS3::getTimezoneOffset(); }
        public function get day():Number { return AS3::getDay(); }
        public function get dayUTC():Number { return AS3::getUTCDay(); }

        // The prototype functions of plain ECMAScript code. Each coerces its
        // receiver to Date first (TypeError 1034 for anything else).
        prototype.public::setTime = function(t:* = undefined):Number { var d:Date = this; return d.AS3::setTime(t); };
        prototype.public::valueOf = function():Number { var d:Date = this; return d.AS3::valueOf(); };
        prototype.public::toString = function():String { var d:Date = this; return d._toString(0); };
        prototype.public::toDateString = function():String { var d:Date = this; return d.AS3::toDateString(); };
        prototype.public::toTimeString = function():String { var d:Date = this; return d.AS3::toTimeString(); };
        prototype.public::toLocaleString = function():String { var d:Date = this; return d.AS3::toLocaleString(); };
        prototype.public::toLocaleDateString = function():String { var d:Date = this; return d.AS3::toLocaleDateString(); };
        prototype.public::toLocaleTimeString = function():String { var d:Date = this; return d.AS3::toLocaleTimeString(); };
        prototype.public::toUTCString = function():String { var d:Date = this; return d.AS3::toUTCString(); };
        // JSON writes a Date as its toString text.
        prototype.public::toJSON = function(key:* = undefined):* { var d:Date = this; return d.AS3::toString(); };
        prototype.public::getUTCFullYear = function():Number { var d:Date = this; return d.AS3::getUTCFullYear(); };
        prototype.public::getUTCMonth = function():Number { var d:Date = this; return d.AS3::getUTCMonth(); };
        prototype.public::getUTCDate = function():Number { var d:Date = this; return d.AS3::getUTCDate(); };
        prototype.public::getUTCDay = function():Number { var d:Date = this; return d.AS3::getUTCDay(); };
        prototype.public::getUTCHours = function():Number { var d:Date = this; return d.AS3::getUTCHours(); };
        prototype.public::getUTCMinutes = function():Number { var d:Date = this; return d.AS3::getUTCMinutes(); };
        prototype.public::getUTCSeconds = function():Number { var d:Date = this; return d.AS3::getUTCSeconds(); };
        prototype.public::getUTCMilliseconds = function():Number { var d:Date = this; return d.AS3::getUTCMilliseconds(); };
        prototype.public::getFullYear = function():Number { var d:Date = this; return d.AS3::getFullYear(); };
        prototype.public::getMonth = function():Number { var d:Date = this; return d.AS3::getMonth(); };
        prototype.public::getDate = function():Number { var d:Date = this; return d.AS3::getDate(); };
        prototype.public::getDay = function():Number { var d:Date = this; return d.AS3::getDay(); };
        prototype.public::getHours = function():Number { var d:Date = this; return d.AS3::getHours(); };
        prototype.public::getMinutes = function():Number { var d:Date = this; return d.AS3::getMinutes(); };
        prototype.public::getSeconds = function():Number { var d:Date = this; return d.AS3::getSeconds(); };
        prototype.public::getMilliseconds = function():Number { var d:Date = this; return d.AS3::getMilliseconds(); };
        prototype.public::getTimezoneOffset = function():Number { var d:Date = this; return d.AS3::getTimezoneOffset(); };
        prototype.public::getTime = function():Number { var d:Date = this; return d.AS3::getTime(); };
        prototype.public::setFullYear = function(...args):Number { var d:Date = this; return d.AS3::setFullYear.apply(d, args); };
        prototype.public::setMonth = function(...args):Number { var d:Date = this; return d.AS3::setMonth.apply(d, args); };
        prototype.public::setDate = function(...args):Number { var d:Date = this; return d.AS3::setDate.apply(d, args); };
        prototype.public::setHours = function(...args):Number { var d:Date = this; return d.AS3::setHours.apply(d, args); };
        prototype.public::setMinutes = function(...args):Number { var d:Date = this; return d.AS3::setMinutes.apply(d, args); };
        prototype.public::setSeconds = function(...args):Number { var d:Date = this; return d.AS3::setSeconds.apply(d, args); };
        prototype.public::setMilliseconds = function(...args):Number {
            var d:Date = this;
            return d.AS3::setMilliseconds.apply(d, args);
        };
        prototype.public::setUTCFullYear = function(...args):Number {
            var d:Date = this;
            return d.AS3::setUTCFullYear.apply(d, args);
        };
        prototype.public::setUTCMonth = function(...args):Number { var d:Date = this; return d.AS3::setUTCMonth.apply(d, args); };
        prototype.public::setUTCDate = function(...args):Number { var d:Date = this; return d.AS3::setUTCDate.apply(d, args); };
        prototype.public::setUTCHours = function(...args):Number { var d:Date = this; return d.AS3::setUTCHours.apply(d, args); };
        prototype.public::setUTCMinutes = function(...args):Number {
            var d:Date = this;
            return d.AS3::setUTCMinutes.apply(d, args);
        };
        prototype.public::setUTCSeconds = function(...args):Number {
            var d:Date = this;
            return d.AS3::setUTCSeconds.apply(d, args);
        };
        prototype.public::setUTCMilliseconds = function(...args):Number {
            var d:Date = this;
            return d.AS3::setUTCMilliseconds.apply(d, args);
        };
        _dontEnumPrototype(prototype);
    }
}
