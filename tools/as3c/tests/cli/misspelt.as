// A misspelt builtin name, type and static, and a new Object where a class
// is expected: refused against the builtin block that as3c reads by
// default; without it (--no-default-deps) they are left to run time,
// where they fail.
var list:Arary = [1, 2];
trace(Mathh.max(1, 2));
trace(Math.sqr(4));
class Pump {}
var q:Pump = new Object();
