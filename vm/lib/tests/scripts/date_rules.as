// Date's own rules where they differ from plain ECMAScript, and the class's
// shape: each case says what it checks.
Date.localTimeZone = TimeZone.getTimeZone("Australia/Lord_Howe");

// Years below 100 are 1900 + year, negative ones too.
trace(new Date(-1, 0).fullYear, new Date(0, 0).fullYear, new Date(99, 11).fullYear, new Date(100, 0).fullYear);
// A local time that happens twice reads as the later one (standard time):
// 01:45 on the day Lord Howe's half hour of saving ends.
var twice:Date = new Date(2021, 3, 4, 1, 45);
trace(twice.time, twice.timezoneOffset, twice);
// A local time that never happens (in the half hour skipped when the saving
// starts) is taken with the saving's offset, so it shows half an hour
// earlier.
var skipped:Date = new Date(2021, 9, 3, 2, 15);
trace(skipped.time, skipped);
// Before the zone's standard time, the offset has seconds: minutes with a
// fraction.
trace(new Date(1890, 0, 1).timezoneOffset);
// A setter called without arguments leaves the date as it was.
var d:Date = new Date(2021, 0, 31, 10);
trace(d.setMonth(), d.setHours(), d.setUTCFullYear(), d);
// The first argument that is not a number decides; later ones are not read.
var reads:int = 0;
var counted:Object = { valueOf: function():Number { reads++; return 5; } };
trace(d.setHours(NaN, counted), reads, d.setHours(1, counted), reads);

// The lenient parser: three-letter words with case, no ISO forms, no
// missing date; a date past the month's end moves on; "GMT" alone keeps the
// reading local; Date.parse does not clip, the constructor does.
trace(Date.parse("July 4 2000"), Date.parse("jan 1 2000"), Date.parse("2000-01-01"), Date.parse("Jan 2000"));
trace(Date.parse("Jan 32 2000") == Date.parse("Feb 1 2000"), Date.parse("Jan 1 2000 Z"));
trace(Date.parse("Sat, 01 Jan 2000 10:00:00 GMT") == Date.parse("Sat, 01 Jan 2000 10:00:00"));
trace(Date.parse("Jan 1 1999999999"), new Date("Jan 1 1999999999").time);
trace(Date.parse("Jan 1 2000 10:00 GMT+0100 UTC+0200"), Date.parse("Jan 1 99999999999999999999999"));
trace(new Date("Thu Jan 1 01:00:00 GMT+0100 1970").time, new Date("Thu Jan 1 00:00:00 1970 UTC").time);
// Far years print in full with their sign; beyond the valid range nothing
// has fields.
trace(new Date(8.64e15), "|", new Date(-8.64e15).toUTCString(), "|", new Date(8.64e15 + 1));
var far:Date = new Date(1e9, 0);
trace(far.time, far.fullYear, far, far.timezoneOffset);
trace(Date.UTC(275760, 8, 13), Date.UTC(275760, 8, 13, 0, 0, 0, 1), Date.UTC(-271821, 3, 20));

// The class: length 7, Date() is the current time as text, the prototype
// is an invalid Date whose functions are not enumerable.
trace(Date.length, typeof Date(), typeof new Date(), new Date().time > 1.6e12, Date(1, 2, 3) is String);
trace(Date.prototype is Date, Date.prototype.time, Date.prototype);
var names:int = 0;
for (var k:String in Date.prototype) names++;
trace(names);
var p:Object = Date.prototype;
trace(p.public::getTime.call(new Date(42)), p.public::toUTCString.call(new Date(0)));
try {
    p.public::getTime.call({});
} catch (e:TypeError) {
    trace("TypeError", e.errorID);
}
try {
    p.public::toString.call("Jan 1 2000");
} catch (e:TypeError) {
    trace("TypeError", e.errorID);
}
// Typed code reaches the methods through AS3.
var typed:Date = new Date(7);
trace(typed.AS3::getTime() == typed.time, typed.AS3::toString() == String(typed));
// A Date joins + as its text; - and * take its number.
trace(new Date(0) + "|", new Date(1000) - new Date(0), new Date(2) * 3);
trace(new Date(0) < new Date(1), new Date(5) == new Date(5), new Date(5).valueOf() == new Date(5).valueOf());
// The prototype's setters pass on exactly the arguments they were given.
var proto:Object = Date.prototype;
var s:Date = new Date(Date.UTC(2021, 0, 31, 10));
trace(proto.public::setUTCMonth.call(s, 1), s.toUTCString());
trace(proto.public::setUTCMonth.call(s, 1, 28), s.toUTCString());
trace(proto.public::setUTCMonth.call(s, 1, undefined), s);
s = new Date(Date.UTC(2021, 0, 1));
trace(proto.public::setUTCHours.apply(s, [1, 2, 3, 4]), proto.public::setUTCFullYear.call(s), s.toUTCString());
trace(proto.public::setTime.call(s, "5"), proto.public::valueOf.call(s), proto.public::toJSON.call(s, "k") == String(s));
try {
    proto.public::setFullYear.call({}, 2000);
} catch (e:TypeError) {
    trace("TypeError", e.errorID);
}
