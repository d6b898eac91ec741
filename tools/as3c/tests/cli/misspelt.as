// A misspelt builtin name and type: refused against the builtin block that
// as3c reads by default; without it (--no-default-deps) they are left to
// run time, where they fail.
var list:Arary = [1, 2];
trace(Mathh.max(1, 2));
