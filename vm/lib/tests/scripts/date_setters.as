// Date from fields, Date.UTC, the setters with every argument count and the
// accessors' setters, in UTC and in two zones, one with a daylight saving of
// half an hour; Date.parse of the texts the class writes and of the usual
// variations. date_setters.out is node's output for the same program
// (vm/lib/tests/date-script-oracle.js).
function zone(name:String):void { Date.localTimeZone = TimeZone.getTimeZone(name); } // AS3 only

function made(d) { trace(d.getTime(), d.toString()); }

function fromFields() {
    made(new Date(2021, 0));
    made(new Date(2021, 0, 31));
    made(new Date(2021, 13, 31, 25));
    made(new Date(2020, -1, 0, 10, 70));
    made(new Date(2021, 5, 15, 12, 30, 45));
    made(new Date(2021, 5, 15, 12, 30, 45, 999));
    made(new Date(2021, 5, 15, 12, 30, 45, 1000.9));
    made(new Date(99, 11, 31));
    made(new Date(2000, 12));
    made(new Date(2021, NaN));
    made(new Date(2021, 9, 3, 2, 30));
    made(new Date(2021, 3, 4, 2, 45));
    trace(new Date(0) + 1, new Date(0) - 1, 1 + new Date(86400000), new Date(5) * 2);
    trace(Date.UTC(2021, 0), Date.UTC(2021, 1, 29), Date.UTC(2021, 5, 15, 12, 30, 45, 999), Date.UTC(70, 0, 1, 0, 0, 0, 1));
    trace(Date.UTC(2021, 12, 1, -1), Date.UTC(1969, 11, 31, 23, 59, 59, 999), Date.UTC(2021, 0, 1, 0, 0, 0, 0.5));
}

// The setter `name` called with the first n of a, b, c, d.
function set(t, name, n, a = undefined, b = undefined, c = undefined, d = undefined) {
    var x = new Date(t);
    var r;
    if (n == 1) r = x[name](a);
    else if (n == 2) r = x[name](a, b);
    else if (n == 3) r = x[name](a, b, c);
    else r = x[name](a, b, c, d);
    trace(name, r, x.getTime(), x.toString());
}

function setters(t) {
    set(t, "setFullYear", 1, 2024);
    set(t, "setFullYear", 2, 2024, 1);
    set(t, "setFullYear", 3, 2024, 1, 30);
    set(t, "setMonth", 1, 1);
    set(t, "setMonth", 2, 1, 31);
    set(t, "setMonth", 2, 14, -1);
    set(t, "setDate", 1, 31);
    set(t, "setDate", 1, 0);
    set(t, "setHours", 1, 25);
    set(t, "setHours", 2, 1, 2);
    set(t, "setHours", 3, 1, 2, 3);
    set(t, "setHours", 4, 1, 2, 3, 4);
    set(t, "setMinutes", 1, -1);
    set(t, "setMinutes", 2, 61, 61);
    set(t, "setMinutes", 3, 1, 2, 3);
    set(t, "setSeconds", 1, 59);
    set(t, "setSeconds", 2, 59, 1999);
    set(t, "setMilliseconds", 1, -1);
    set(t, "setUTCFullYear", 1, 1999);
    set(t, "setUTCFullYear", 3, 1999, 11, 31);
    set(t, "setUTCMonth", 1, 11);
    set(t, "setUTCMonth", 2, 1, 29);
    set(t, "setUTCDate", 1, 32);
    set(t, "setUTCHours", 1, 25);
    set(t, "setUTCHours", 4, 0, 0, 0, 0);
    set(t, "setUTCMinutes", 3, 90, 90, 90);
    set(t, "setUTCSeconds", 2, 0, 500);
    set(t, "setUTCMilliseconds", 1, 1e3);
    set(t, "setMonth", 2, 1, undefined);
    set(t, "setHours", 1, NaN);
    set(t, "setTime", 1, 1e15);
    set(t, "setTime", 1, 9e15);
    set(t, "setTime", 1, -0.5);
    var d = new Date(t);
    d.fullYear = 2030;
    d.month = 6;
    d.date = 4;
    d.hours = 18;
    d.minutes = 5;
    d.seconds = 6;
    d.milliseconds = 7;
    trace(d.time, d.toString());
    d.fullYearUTC = 2031;
    d.monthUTC = 0;
    d.dateUTC = 2;
    d.hoursUTC = 3;
    d.minutesUTC = 4;
    d.secondsUTC = 5;
    d.millisecondsUTC = 6;
    trace(d.time, d.toUTCString());
    d.time = 86400000;
    trace(d.time, d.dayUTC);
}

function parsing() {
    var texts = 0;
    var t = 1616823000000;
    trace(Date.parse(new Date(t).toString()) == t, Date.parse(new Date(t).toUTCString()) == t);
    trace(Date.parse("Sat Mar 27 16:30:00 GMT+1100 2021"), Date.parse("Sat Mar 27 05:30:00 2021 UTC"));
    trace(Date.parse("Jan 1 2000"), Date.parse("Jan 1 70"), Date.parse("1/2/2000"), Date.parse("12/31/1999 23:59:59"));
    trace(Date.parse("Jan 1 2000 12:30 AM"), Date.parse("Jan 1 2000 12:30 PM"), Date.parse("Jan 1 2000 1:05 PM"));
    trace(Date.parse("Sat, 01 Jan 2000 10:00:00 UTC"), Date.parse("Jan 1 2000 10:00 UTC+0130"));
    trace(Date.parse("Jan 1 2000 10:00 GMT-0500"), Date.parse("Jan 1 2000 10:00 GMT+05"));
    trace(Date.parse("Mon Feb 29 2016 23:00:00 GMT+1030"), Date.parse("Tue Mar 1 2022 05:06:07 GMT-0800"));
    trace(Date.parse("Jan 1 2000 13:00 PM"), Date.parse(""), Date.parse("Jan 1 2000 10:00 XYZ"), Date.parse("1/2/3/4"));
    trace(Date.parse("Jan 1, 2000, 10:00"), Date.parse("1/1/99"), Date.parse("Jan 1 2000 0:00 AM"));
    trace(new Date("Jan 1 2000 10:00 GMT+0100").getTime(), new Date("1/2/2000").toString());
}

function inZone(name) {
    zone(name);
    trace("zone", name);
    fromFields();
    setters(1616823000123);
    setters(1609459200000);
    setters(NaN);
    parsing();
}

inZone("UTC");
inZone("Australia/Lord_Howe");
inZone("America/New_York");
