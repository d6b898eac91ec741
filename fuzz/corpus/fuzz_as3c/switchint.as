// switch: dense int cases on an int value become one lookupswitch; other
// subjects compare case by case with strict equality.
function name(n:int):String {
    switch (n) {
        case 1: return "one";
        case 2: return "two";
        case 3:
        case 4: return "three-four";
        case 7: return "seven";
        default: return "other";
    }
}
var out:Array = [];
for (var i:int = -1; i < 9; i++) out.push(name(i));
trace(out.join(","));
var x:* = 2;
switch (x) { case 1: trace("a"); break; case 2: trace("b"); break; case 3: trace("c"); break; }
var s:Number = 2.5;
switch (s) { case 1: case 2: case 3: trace("int"); break; default: trace("not int"); }
var t:int = 3;
switch (t) { case 10: case 11: case 12: trace("high"); break; }
trace("end");
