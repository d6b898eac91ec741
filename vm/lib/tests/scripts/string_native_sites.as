// String methods whose natives take a String, a Number, any value or
// nothing, each called from a site of its own: with all their arguments,
// fewer (the rest take their defaults), too few and too many (ArgumentError
// 1063), arguments of other types that the parameters convert (numbers as
// text, null, undefined, Booleans, objects with toString and valueOf),
// conversions that throw, from a native and before it, and receivers that
// are null, undefined, a number or an object with the same methods. Every
// call runs three times from its site: the first fills the site, the others
// take what it found; the three results must agree. (Sites of kind 3 pass
// more arguments than their method declares.)
function threw():String {
    throw new Error("conversion threw", 77);
}
var asText:Object = {toString: function ():String { return "an"; }};
var asNumber:Object = {valueOf: function ():Number { return 2; }};
var throwing:Object = {toString: threw, valueOf: threw};

class Lookalike {
    public function indexOf(s:String = "?", from:Number = 0):String { return "Lookalike " + s + " " + from; }
    public function charAt(i:Number = 0):String { return "Lookalike " + i; }
}

function indexOf0(v:*):* { return v.indexOf(); }
function indexOf1(v:*, a:*):* { return v.indexOf(a); }
function indexOf2(v:*, a:*, b:*):* { return v.indexOf(a, b); }
function indexOf3(v:*, a:*, b:*):* { return v.indexOf(a, b, a); }
function lastIndexOf2(v:*, a:*, b:*):* { return v.lastIndexOf(a, b); }
function charAt0(v:*):* { return v.charAt(); }
function charAt1(v:*, a:*):* { return v.charAt(a); }
function charCodeAt1(v:*, a:*):* { return v.charCodeAt(a); }
function substr2(v:*, a:*, b:*):* { return v.substr(a, b); }
function slice1(v:*, a:*):* { return v.slice(a); }
function substring2(v:*, a:*, b:*):* { return v.substring(a, b); }
function localeCompare0(v:*):* { return v.localeCompare(); }
function localeCompare1(v:*, a:*):* { return v.localeCompare(a); }
function startsWith0(v:*):* { return v.startsWith(); }
function startsWith1(v:*, a:*):* { return v.startsWith(a); }
function endsWith2(v:*, a:*, b:*):* { return v.endsWith(a, b); }
function toUpperCase0(v:*):* { return v.toUpperCase(); }
function toLowerCase1(v:*, a:*):* { return v.toLowerCase(a); }
// The result dropped (callpropvoid): only errors show.
function charAtVoid(v:*, a:*):* { v.charAt(a); return "void"; }
function indexOfVoid(v:*, a:*, b:*):* { v.indexOf(a, b); return "void"; }

function outcome(f:Function, args:Array):String {
    try {
        return String(f.apply(null, args));
    } catch (e:Error) {
        return "error " + e.errorID + " " + e.message;
    }
    return "";
}

var sites:Array = [["indexOf0", indexOf0, 0], ["indexOf1", indexOf1, 1], ["indexOf2", indexOf2, 2],
                   ["indexOf3", indexOf3, 3], ["lastIndexOf2", lastIndexOf2, 2], ["charAt0", charAt0, 0],
                   ["charAt1", charAt1, 1], ["charCodeAt1", charCodeAt1, 1], ["substr2", substr2, 2],
                   ["slice1", slice1, 1], ["substring2", substring2, 2], ["localeCompare0", localeCompare0, 0],
                   ["localeCompare1", localeCompare1, 1], ["startsWith0", startsWith0, 0],
                   ["startsWith1", startsWith1, 1], ["endsWith2", endsWith2, 3], ["toUpperCase0", toUpperCase0, 0],
                   ["toLowerCase1", toLowerCase1, 3], ["charAtVoid", charAtVoid, 1], ["indexOfVoid", indexOfVoid, 2]];
var firsts:Array = ["an", 2, 2.5, -1, NaN, "3", null, undefined, true, asText, asNumber, throwing];
var seconds:Array = [1, "1", null, asNumber, throwing];

// Receivers other than Strings take the first argument list of each site.
function run(v:*, label:String):void {
    for each (var site:Array in sites) {
        var f:Function = site[1];
        var lists:Array = [[]];
        if (site[2] == 1) {
            lists = [];
            for each (var a:* in firsts)
                lists.push([a]);
        } else if (site[2] == 2) {
            lists = [];
            for each (var a1:* in firsts)
                lists.push([a1, 1]);
            for each (var b:* in seconds)
                lists.push(["a", b]);
        } else if (site[2] == 3) {
            lists = [["a", 1]];
        }
        if (!(v is String))
            lists.length = 1;
        var lines:Array = [];
        for each (var args:Array in lists) {
            var results:Array = [];
            for (var k:int = 0; k < 3; k++)
                results.push(outcome(f, [v].concat(args)));
            lines.push(results[0] == results[1] && results[1] == results[2] ? results[0]
                                                                                : "differ: " + results.join(" / "));
        }
        trace(label, site[0], lines.join(" | "));
    }
}
run("banana", "text");
run("", "empty");
run("\u00e9t\u00e9 \u00e0 la plage", "accents");
run(null, "null");
run(undefined, "undefined");
run(12, "number");
run(new Lookalike(), "object");
// The sites, filled for Strings, meet an object and a null, then Strings.
run("banana split", "again");

// A throw inside a native (its argument's conversion) leaves the native on
// the stack the error records.
for (var n:int = 0; n < 3; n++) {
    try {
        localeCompare1("abc", throwing);
    } catch (e:Error) {
        trace("stack", e.getStackTrace());
    }
}

// Many calls from the same sites, summed.
var sum:Number = 0;
var words:Array = ["alpha", "beta", "gamma", "delta"];
for (n = 0; n < 3000; n++) {
    var w:* = words[n & 3];
    sum += w.indexOf("a", n & 1) + w.charCodeAt(n & 3) + w.substr(1, n & 3).length + w.localeCompare("beta") +
           (w.startsWith("g") ? 1 : 0);
}
trace("sum", sum);

// So does a throw in the conversion of an argument to its parameter's type.
for (n = 0; n < 3; n++) {
    try {
        indexOf1("abc", throwing);
    } catch (e:Error) {
        trace("stack", e.getStackTrace());
    }
}
