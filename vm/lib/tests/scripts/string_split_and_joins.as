// Calls, joins and constants on Strings through the same instructions run
// again and again: one call site meets Strings of different texts, a class
// instance with a method of the same name, a number and a null String; the
// library's split, run on many texts, finds its helper through its own
// cache; text joined with text and with ints of any size.
class Named {
    public function indexOf(s:String, i:int = 0):String { return "Named.indexOf(" + s + ")"; }
    public function toUpperCase():String { return "NAMED"; }
}
var receivers:Array = ["alpha", "beta", new Named(), "gamma", 12.5, "delta", "ALPHA"];
for (var i:int = 0; i < receivers.length; i++) {
    var r:* = receivers[i];
    var found:* = "-";
    try { found = r.indexOf("a"); } catch (e:Error) { found = e.errorID; }
    var upper:* = "-";
    try { upper = r.toUpperCase(); } catch (e2:Error) { upper = e2.errorID; }
    trace(i, found, upper);
}
var none:String = null;
try { trace(none.indexOf("a")); } catch (e3:Error) { trace("null receiver", e3.errorID); }

// split on texts of different contents and delimiters, the same call.
var texts:Array = ["a,b,c", "one", "", "x,,y", "1;2;3"];
var delims:Array = [",", ",", ",", ",", ";"];
for (var round:int = 0; round < 3; round++)
    for (var k:int = 0; k < texts.length; k++) {
        var parts:Array = String(texts[k]).split(delims[k], round == 2 ? 2 : 0xFFFFFFFF);
        trace(round, k, parts.length, parts.join("|"));
    }

// Joins: text and text, text and ints (negative, past 2^31, past 2^53 in
// a Number), a null String on the left, text and other kinds.
var line:String = "";
var big:uint = 4294967295;
for (var n:int = -2; n < 3; n++)
    line = line + "n" + n + ",";
trace(line, "u" + big, "i" + (2147483647 + 1), "d" + 9007199254740993 * 2, none + 1, "b" + true, "o" + [1, 2]);
var same:Array = [];
for (var j:int = 0; j < 3; j++)
    same.push("constant");
trace(same[0] === same[2], same.join("+"));
