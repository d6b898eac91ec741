// One call site, its receiver untyped, meeting strings, numbers, Booleans,
// objects of classes and plain objects with the same method names, and
// null and undefined, in turns: each call finds the method of the value it
// is made on.
class Words {
    public function indexOf(s:String):int { return 100 + s.length; }
    public function toString():String { return "Words"; }
}
class Radix {
    public function toString(r:int = 10):String { return "radix " + r; }
}

function find(v:*, s:String):* {
    return v.indexOf(s);
}
function show(v:*):* {
    return v.toString();
}
function showIn(v:*, r:int):* {
    return v.toString(r);
}

var receivers:Array = ["abcabc", new Words(), "xyz", {indexOf: function (s:String):int { return -7; }}, "cab"];
for (var round:int = 0; round < 2; round++)
    for (var i:int = 0; i < receivers.length; i++)
        trace(find(receivers[i], "c"));

var values:Array = [255, "s", true, 2.5, new Words(), -1, new Radix(), uint(4000000000), false, "t"];
var line:Array = [];
for (i = 0; i < values.length; i++)
    line.push(show(values[i]));
trace(line.join(" "));
line = [];
for (i = 0; i < values.length; i++)
    if (values[i] is int || values[i] is uint || values[i] is Radix)
        line.push(showIn(values[i], 16));
trace(line.join(" "));

for each (var bad:* in [null, undefined]) {
    try {
        find(bad, "a");
    } catch (e:TypeError) {
        trace(e.errorID);
    }
}
trace(find("after", "t"));
