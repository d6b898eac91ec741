// JSON's own rules where they are not node's: leading zeros, number kinds,
// declared members and [Transient], the reviver's deletions, argument
// checks, ByteArray and Date through toJSON, and JSON itself.
import zarvel.utils.ByteArray;
import orvane.getQualifiedClassName;

function errorText(f:Function):String {
    try { f(); } catch (e:Error) { return getQualifiedClassName(e) + " " + e.errorID; }
    return "no error";
}

// Numbers: integers stay integers, leading zeros are read, -0 is a double.
trace(JSON.parse(" 123 ") is int, JSON.parse("1.0") is int, JSON.parse("1.5") is int, JSON.parse("01"));
trace(1 / JSON.parse("-0"), JSON.parse("1e400"), JSON.parse("[-012]")[0]);
trace(errorText(function():void { JSON.parse("01x"); }), errorText(function():void { JSON.parse("nullx"); }));
trace(errorText(function():void { JSON.parse(null); }), errorText(function():void { JSON.parse("true false"); }));
trace(JSON.parse("\"\\u00e9\"") == "\u00e9", JSON.parse("[\"\u00e9\u20ac\", \"x\"]")[0] == "\u00e9\u20ac");
// Texts of every width: ASCII, Latin-1 and wider characters read alike.
var widths:Array = ["[\"cafe\",{\"k\":\"v\"}]", "[\"caf\u00e9\",{\"k\u00ff\":\"v\"}]", "[\"caf\u4e2d\",{\"k\":\"\u00e9\"}]"];
for each (var w:String in widths) {
    var parsed:Array = JSON.parse(w);
    trace(parsed[0], parsed[0].length, JSON.stringify(parsed[1]), JSON.stringify(parsed) == w);
}
// An index key goes through the index write; a repeated key keeps the last.
var o:Object = JSON.parse("{\"0\": \"zero\", \"a\": 1, \"a\": 2}");
trace(o[0], o.a);

// Declared members: variables, constants and getters are written (bases
// first), write-only setters and [Transient] members are not; dynamic
// members follow.
class Base {
    public var base:int = 1;
}
dynamic class Sample extends Base {
    public var v:String = "v";
    public const c:Number = 2.5;
    [Transient] public var hidden:int = 3;
    public function get g():Boolean { return true; }
    public function set s(x:*):void {}
    private var secret:int = 4;
}
var sample:Sample = new Sample();
sample.extra = null;
trace(JSON.stringify(sample));

// Property lists choose and order members; missing names are left out.
trace(JSON.stringify({b: 1, a: 2, c: 3}, ["b", "a", "missing"]));

// The reviver: an undefined answer deletes a member; for the root, null.
var revived:Object = JSON.parse("{\"keep\": 1, \"drop\": 2}", function(k:String, v:*):* {
    return k == "drop" ? undefined : v;
});
trace(JSON.stringify(revived), JSON.parse("[1]", function(k:String, v:*):* { return undefined; }));
var order:String = "";
JSON.parse("[10, [20, 30]]", function(k:String, v:*):* { order += "[" + k + "]"; return v; });
trace(order);

// Arguments.
trace(errorText(function():void { JSON.stringify(1, undefined); }), errorText(function():void { JSON.stringify(1, 5); }));
trace(JSON.stringify(1, null), JSON.stringify(undefined), JSON.stringify(function():void {}));
// An undefined value arrives as null (the parameter is typed Object) and is
// written; a function writes nothing, so the result is null, not its text.
trace(JSON.stringify(undefined) === "null", JSON.stringify(function():void {}) === null, JSON.stringify(trace) === null);
trace(errorText(function():void { var j:Object = new JSON(); }));

// Cycles raise; a shared object is written twice.
var shared:Object = {n: 1};
trace(JSON.stringify([shared, shared]));
var loop:Array = [1];
loop.push(loop);
trace(errorText(function():void { JSON.stringify(loop); }));
var inner:Object = {};
inner.parent = {child: inner};
trace(errorText(function():void { JSON.stringify(inner); }));
// A vector is in the cycle set as an array is.
var vectorLoop:Vector.<Object> = new Vector.<Object>();
vectorLoop.push({inside: vectorLoop});
trace(errorText(function():void { JSON.stringify(vectorLoop); }));
// The same deep in a document: a cycle back to the top, back to a level
// past the thirty-second, and a shared object deep down written twice.
function chain(depth:int):Array {
    var levels:Array = [{}];
    for (var d:int = 1; d < depth; d++) {
        levels.push({});
        levels[d - 1].down = levels[d];
    }
    return levels;
}
var deep:Array = chain(45);
deep[44].up = deep[0];
trace(errorText(function():void { JSON.stringify(deep[0]); }));
deep[44].up = deep[38];
trace(errorText(function():void { JSON.stringify(deep[0]); }));
deep[44].up = {leaf: 1};
deep[43].side = deep[44].up;
trace(JSON.stringify(deep[0]).length, JSON.stringify(deep[30]));

// ByteArray and Date write themselves through toJSON; it is not listed.
trace(JSON.stringify([new ByteArray()]));
var listed:String = "";
for (var name:String in ByteArray.prototype) listed += name;
trace("[" + listed + "]");
trace(JSON.stringify(new Date(0)) == "\"" + new Date(0).toString() + "\"");

// The written text character by character: Latin-1 and wider characters as
// they are, control characters escaped, paired surrogates kept, unpaired
// ones written as U+FFFD; numbers of every kind; gaps of wide characters.
function codes(s:String):String {
    var out:Array = [];
    for (var i:int = 0; i < s.length; i++) out.push(s.charCodeAt(i).toString(16));
    return out.join(" ");
}
var texts:Array = ["plain", "caf\u00e9 \u00ff", "\u20ac and \u4e2d", "\ud83d\ude00", "lone \ud800 x", "end \udc00",
                   "\ud800\ud800\udc00", "\u0000\u0001\u001f\u007f \" \\ / \b\f\n\r\t", ""];
for each (var t:String in texts) {
    trace(codes(JSON.stringify(t)));
    trace(codes(JSON.stringify([{"\u00e9\u20ac": [t, 1]}, {k: t}], null, "\u3000")));
}
trace(JSON.stringify([0, -0, 1.5, -2.25e-7, 1e21, 123456789012, 0.1 + 0.2, Number.MAX_VALUE, Number.MIN_VALUE,
                      NaN, Infinity, -Infinity, int.MAX_VALUE, int.MIN_VALUE, uint.MAX_VALUE, float(1.1)]));
trace(JSON.stringify([[], {}, [[], {}], [{e: [1, {f: null}]}]], null, 2));
trace(JSON.stringify([{a: [1, undefined, function():void {}]}, {b: undefined}, {c: true}], null, "--"));
trace(JSON.stringify([{x: 1}, [2]], function(k:String, v:*):* { return v is Number ? v * 10 : v; }, 1));
// A long 8-bit text that turns wide near its end reads back whole.
var long:Array = [];
for (var n:int = 0; n < 20000; n++) long.push("abcdefghij" + n % 7);
long.push("\u4e2d\u00e9");
var longText:String = JSON.stringify(long);
trace(longText.length, longText.charCodeAt(longText.length - 4).toString(16), JSON.parse(longText).join("") == long.join(""));
// Keys of wide characters; unpaired surrogates in a 16-bit text read as
// U+FFFD, as in the text's UTF-8 form, and escaped ones as they stand.
var wideKeys:Object = JSON.parse("{\"\u4e2d\u00e9\": 1, \"k\u20ac\": [\"\u00ff\\n\u4e2d\"]}");
trace(wideKeys["\u4e2d\u00e9"], wideKeys["k\u20ac"][0] == "\u00ff\n\u4e2d");
trace(codes(JSON.parse("\"a\ud800b\"")), codes(JSON.parse("[\"\ud83d\ude00 \udc00\", \"\\ud800\", \"\ud800\"]").join("|")));
trace(JSON.parse("{\"\udc00\u4e2d\": 2}")["\ufffd\u4e2d"]);
