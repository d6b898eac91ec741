// A var declared again is the same variable: each later declaration with an
// initializer assigns it where it stands.
var count:int = 1;
trace(count);
var count:int = 2;
trace(count);
var label:*;
trace(label);
var label:* = "second";
trace(label);
for (var i:int = 0; i < 2; i++)
    trace("loop", i);
for (var i:int = 5; i < 7; i++)
    trace("again", i);
function inner():int {
    var n:int = 3;
    var n:int = n + 4;
    return n;
}
trace(inner(), count);
