// trace: values converted as strings, one space between them, a line feed
// after the last; no values writes an empty line.
trace(1, "a", null);
trace();
trace(undefined, true, 0.5, -0, 1e21);
class Named { public function toString():String { return "named"; } }
trace(new Named());
