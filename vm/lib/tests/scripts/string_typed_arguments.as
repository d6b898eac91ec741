// String methods called with arguments of native types (String, int, uint,
// Number, Boolean), all or only the first ones (the rest take their
// defaults), on untyped and typed receivers; at one site a native whose
// parameters take the arguments as they are, at another one whose
// parameters convert them (an int for a Number), and sites whose receiver
// turns from a String into an object with the same method, into a number
// and into null.
function attempt(what:String, f:Function):void {
    try {
        trace(what, f());
    } catch (e:Error) {
        trace(what, "error", e.errorID);
    }
}
class Finder {
    public function indexOf(s:String, from:Number = 0):String { return "Finder " + s + " " + from; }
    public function substring(a:int, b:uint):String { return "Finder " + a + " " + b; }
}

// Each call from a site of its own, the arguments in typed parameters.
function allCalls(v:*, what:String, none:String, n:Number, big:Number, nan:Number, negative:Number, k:int, u:uint,
                  yes:Boolean):String {
    return [v.indexOf(what), v.indexOf(what, n), v.indexOf(none), v.lastIndexOf(what), v.lastIndexOf(what, negative),
            v.charAt(n), v.charAt(k), v.charCodeAt(nan), v.slice(n, big), v.substring(negative), v.substr(u),
            v.substr(yes), v.startsWith(what), v.endsWith(none), v.toUpperCase(), v.localeCompare(what),
            v.substring(k, u), v.slice(k)].join("|");
}
var texts:Array = ["banana split", "", "\u00e9t\u00e9 \u00e0 la plage", "aaa", null, "a\u0000b", 7, "end"];
for (var i:int = 0; i < texts.length; i++) {
    var v:* = texts[i];
    attempt("calls " + i, function ():* { return allCalls(v, "a", null, 2.75, 1e10, NaN, -3.5, 3, 4294967295, true); });
}

// A typed receiver, every call many times from the same sites.
function typedWork(s:String, from:Number):String {
    return s.indexOf("a", from) + "," + s.lastIndexOf("a") + "," + s.charAt(from) + "," + s.substr(from, 2) + "," +
           s.slice(from) + "," + s.toLowerCase();
}
var typed:String = "";
for (i = 0; i < 200; i++)
    typed = typedWork("BaNaNa " + (i % 7), i % 9);
trace("typed", typed);
attempt("typed null", function ():* { return typedWork(null, 1); });

// One site: Strings, then an object with the same methods, a number, null,
// then Strings again.
function find(v:*, s:String, from:Number):* {
    return v.indexOf(s, from);
}
function cut(v:*, a:int, b:uint):* {
    return v.substring(a, b);
}
var receivers:Array = ["abcabc", "cab", new Finder(), 12.5, "bcd", null, "abc again", undefined, "last abc"];
for (i = 0; i < receivers.length; i++) {
    var r:* = receivers[i];
    attempt("find " + i, function ():* { return find(r, "b", 1); });
    attempt("cut " + i, function ():* { return cut(r, 1, 3); });
}

// Many calls of one site, their results summed.
var sum:Number = 0;
var words:Array = ["alpha", "beta", "gamma", "delta"];
for (i = 0; i < 4000; i++) {
    var w:* = words[i & 3];
    sum += w.indexOf("a") + w.lastIndexOf("a", 10) + w.charCodeAt(1) + w.substr(1, 2).length;
}
trace("sum", sum);
