// TimeZone: zones by name with their offsets (the readings of zdump -v for
// 2021), a TimeZone made by script code, and Date.localTimeZone.
var lordHowe:TimeZone = TimeZone.getTimeZone("Australia/Lord_Howe");
trace(lordHowe.displayName, lordHowe.usesDaylightSavings, lordHowe.rawOffset, lordHowe.daylightSavingsOffset);
// Sat Apr 3 14:59:59 2021 UT is +11, a second later +1030; Sat Oct 2
// 15:29:59 2021 UT is +1030, a second later +11.
trace(lordHowe.getOffset(new Date(Date.UTC(2021, 3, 3, 14, 59, 59))), lordHowe.getOffset(new Date(Date.UTC(2021, 3, 3, 15))));
trace(lordHowe.getOffset(new Date(Date.UTC(2021, 9, 2, 15, 29, 59))), lordHowe.getOffset(new Date(Date.UTC(2021, 9, 2, 15, 30))));
var stJohns:TimeZone = TimeZone.getTimeZone("America/St_Johns");
// Sun Mar 14 05:29:59 2021 UT is -0330, a second later -0230.
trace(stJohns.rawOffset, stJohns.daylightSavingsOffset, stJohns.getOffset(new Date(Date.UTC(2021, 2, 14, 5, 29, 59))),
      stJohns.getOffset(new Date(Date.UTC(2021, 2, 14, 5, 30))));
var kolkata:TimeZone = TimeZone.getTimeZone("Asia/Kolkata");
trace(kolkata.displayName, kolkata.usesDaylightSavings, kolkata.rawOffset, kolkata.daylightSavingsOffset);
trace(TimeZone.getTimeZone("UTC").getOffset(new Date(0)), TimeZone.getTimeZone("Etc/GMT+5").rawOffset);
// Zones the system does not know, and names that are no zone names.
trace(TimeZone.getTimeZone("Mars/Olympus_Mons"), TimeZone.getTimeZone("../../../etc/passwd"),
      TimeZone.getTimeZone("/usr/share/zoneinfo/UTC"), TimeZone.getTimeZone(""));
// The system's own zone has a name.
var system:TimeZone = TimeZone.getTimeZone(null);
trace(system != null, system.displayName != null, system.displayName != "");
// Made with new: no zone at all.
var none:TimeZone = new TimeZone();
trace(none.displayName, none.usesDaylightSavings, none.rawOffset, none.daylightSavingsOffset, none.getOffset(new Date(0)));
try {
    lordHowe.getOffset(null);
} catch (e:ArgumentError) {
    trace("ArgumentError", e.errorID);
}

// Date's local zone for the whole process.
trace(Date.localTimeZone);
Date.localTimeZone = lordHowe;
trace(Date.localTimeZone == lordHowe, Date.localTimeZone.displayName);
var d:Date = new Date(Date.UTC(2021, 0, 1));
trace(d, d.timezoneOffset, d.hours);
Date.localTimeZone = stJohns;
trace(d, d.timezoneOffset, d.hours);
// A TimeZone without a zone and null both give the system's zone back.
Date.localTimeZone = none;
trace(Date.localTimeZone == none, d.timezoneOffset == new Date(Date.UTC(2021, 0, 1)).timezoneOffset);
Date.localTimeZone = null;
trace(Date.localTimeZone);

// Every zone name of the system's database, sorted without regard to case;
// the same vector on every read, and every name gives its zone.
var names:Vector.<String> = TimeZone.availableTimeZoneNames;
trace(names.length > 300, names == TimeZone.availableTimeZoneNames, names.indexOf("Australia/Lord_Howe") >= 0,
      names.indexOf("posix/UTC"), names.indexOf("localtime"));
var sorted:Boolean = true;
var unknown:int = 0;
for (var i:int = 0; i < names.length; i++) {
    if (i > 0 && names[i - 1].toLowerCase() >= names[i].toLowerCase())
        sorted = false;
    var zone:TimeZone = TimeZone.getTimeZone(names[i]);
    if (zone == null || zone.displayName != names[i])
        unknown++;
}
trace(sorted, unknown);
