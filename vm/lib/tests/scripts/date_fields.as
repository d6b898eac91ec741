// Date fields and texts through the getters, the accessors and the seven
// text methods, in UTC and in two zones, one with a daylight saving of half
// an hour. date_fields.out is node's output for the same program
// (vm/lib/tests/date-script-oracle.js).
function zone(name:String):void { Date.localTimeZone = TimeZone.getTimeZone(name); } // AS3 only

function show(t) {
    var d = new Date(t);
    trace(d.getTime(), d.getFullYear(), d.getMonth(), d.getDate(), d.getDay(), d.getHours(), d.getMinutes(),
          d.getSeconds(), d.getMilliseconds(), d.getTimezoneOffset());
    trace(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate(), d.getUTCDay(), d.getUTCHours(), d.getUTCMinutes(),
          d.getUTCSeconds(), d.getUTCMilliseconds());
    trace(d.fullYear, d.month, d.date, d.day, d.hours, d.minutes, d.seconds, d.milliseconds, d.timezoneOffset, d.time);
    trace(d.fullYearUTC, d.monthUTC, d.dateUTC, d.dayUTC, d.hoursUTC, d.minutesUTC, d.secondsUTC, d.millisecondsUTC);
    trace(d.toString(), "|", d.toDateString(), "|", d.toTimeString(), "|", d.toUTCString());
    trace(d.toLocaleString(), "|", d.toLocaleDateString(), "|", d.toLocaleTimeString(), "|", d.valueOf());
    trace(d, String(d) == d.toString(), d.toJSON("key") == d.toString());
}

function showAll(name) {
    zone(name);
    trace("zone", name);
    show(0);
    show(-1);
    show(86399999);
    show(-86400001);
    show(951782400000);       // 2000-02-29
    show(1616823000123);      // Lord Howe on daylight saving
    show(1617465600000);      // around the end of Lord Howe's saving
    show(1617467400000);
    show(1633183200000);      // around the start of it
    show(1633185000000);
    show(1636264800000);      // New York's autumn change
    show(1636268400000);
    show(2147483647000);
    show(4102444800000);      // 2100-01-01
    show(1234567890123);
    show(NaN);
    show(8.64e15 + 1);
}

showAll("UTC");
showAll("Australia/Lord_Howe");
showAll("America/New_York");
// The ends of the valid range and a negative year; in UTC, as zones had no
// whole-minute offsets before railway time.
zone("UTC");
show(8.64e15);
show(-8.64e15);
show(-62198755200000);
