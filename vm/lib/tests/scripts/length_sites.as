// `length` read from one site that sees every kind of value in turn, untyped
// and typed String: strings of every width and size, the empty string, and
// values that are not strings (Arrays, Vectors, objects with their own
// length, a class with a length getter, XML, functions, numbers), then null
// and undefined, which raise.
class Measured {
    public function get length():String { return "measured"; }
}
dynamic class Loose {
}
function lengthOf(v:*):* {
    return v.length;
}
function stringLength(s:String):int {
    return s.length;
}
function attempt(what:String, f:Function):void {
    try {
        trace(what, f());
    } catch (e:Error) {
        trace(what, "error", e.errorID);
    }
}

var long:String = "";
for (var i:int = 0; i < 40; i++)
    long += "ab\u00e9";
var loose:Loose = new Loose();
loose.length = "loose";
var values:Array = ["", "a", "hello", "\u00e9t\u00e9", "\u4e2d\u6587", long, long.substr(3, 50), [1, 2, 3], {length: 7},
                    {}, new Measured(), loose, new <int>[1, 2], <a><b/><b/></a>, function (x:int, y:int):void {}];
for (i = 0; i < values.length; i++)
    trace(i, lengthOf(values[i]), typeof lengthOf(values[i]));
var total:int = 0;
for (i = 0; i < 7; i++)
    total += stringLength(values[i]) + lengthOf(values[i]);
trace("strings", total);
attempt("number", function ():* { return lengthOf(12); });
attempt("boolean", function ():* { return lengthOf(true); });
attempt("null", function ():* { return lengthOf(null); });
attempt("undefined", function ():* { return lengthOf(undefined); });
attempt("typed null", function ():* { return stringLength(null); });
attempt("after errors", function ():* { return lengthOf("again") + stringLength("typed"); });
