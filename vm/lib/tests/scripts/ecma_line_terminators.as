// Line ends of every kind: CR alone (files with old Mac line endings), CR LF and LF.// node reads them alike; each line below ends as its comment says.var a = 1 // CR: the comment ends here and the next line is a new statementvar b = 2 // CRtrace(a + b) // CR// a comment ended by CR alone; the trace after it runstrace("after a comment")
var s = "one\
two" // a backslash before CR LF continues the string
trace(s)
var t = "three\four" // a backslash before CR alone continues it tootrace(t)function f() {    return // CR: return ends here, the value below is a statement of its own    5}trace(f())var d = 4 /* a comment holding a CR*/ trace(d)
var e = 5
trace(e)