// Conditional compilation from the command line: -D CONFIG::debug=... and
// -D CONFIG::name="...".
CONFIG::debug {
    trace("debug-on");
}
var label:String = CONFIG::name;
trace(label);
