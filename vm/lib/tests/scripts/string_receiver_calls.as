// Method calls on untyped receivers from one call site that sees Strings
// and every other kind of value in turn (numbers, Booleans, objects with a
// method of the same name, XML, null, undefined), and the same calls made
// from closures of different calls.
class Shouter {
    public function toUpperCase():String { return "SHOUTER"; }
    public function indexOf(s:String, from:int = 0):int { return 99; }
}
function upper(v:*):String {
    return v.toUpperCase();
}
function find(v:*, what:String):int {
    return v.indexOf(what);
}
function attempt(what:String, f:Function):void {
    try {
        trace(what, f());
    } catch (e:Error) {
        trace(what, "error", e.errorID);
    }
}

var values:Array = ["abc", "\u00e9t\u00e9", new Shouter(), "x", {toUpperCase: function ():String { return "dynamic"; }},
                    "last", <a>text</a>, "again"];
for (var i:int = 0; i < values.length; i++)
    attempt("upper " + i, function ():* { return upper(values[i]); });
var finds:Array = ["banana", new Shouter(), "ananas", [1, "an", 3], "an"];
for (i = 0; i < finds.length; i++)
    attempt("find " + i, function ():* { return find(finds[i], "an"); });
attempt("number", function ():* { return upper(12); });
attempt("boolean", function ():* { return upper(true); });
attempt("null", function ():* { return upper(null); });
attempt("undefined", function ():* { return upper(undefined); });
attempt("string after errors", function ():* { return upper("fine"); });
var noString:String = null;
attempt("typed null", function ():* { return upper(noString); });

// Closures made by different calls each call through the same site.
function maker(prefix:String):Function {
    return function (v:*):String { return prefix + v.toUpperCase() + v.charAt(0); };
}
var a:Function = maker("a:"), b:Function = maker("b:");
trace(a("one"), b("two"), a("three"), b(new Shouter() is Shouter ? "four" : ""), a("five"));

// Typed String receivers: one site each, then null.
function typedCalls(s:String):String {
    return s.toUpperCase() + s.indexOf("b") + s.charAt(1) + s.substr(1, 2);
}
var typedTexts:Array = ["abc", "xbz", "", "\u00e9b\u00e9", null, "last b"];
for (i = 0; i < typedTexts.length; i++)
    attempt("typed " + i, function ():* { return typedCalls(typedTexts[i]); });
