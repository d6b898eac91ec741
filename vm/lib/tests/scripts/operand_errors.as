// The descendants operator and type application on values that cannot
// take them: each raises its own TypeError, null and undefined included;
// and delete with an XMLList for the name.
function attempt(label:String, f:Function):void {
    try {
        trace(label, f());
    } catch (e:Error) {
        trace(label, e.errorID, e is TypeError, e.message);
    }
}
var nothing:* = null;
var undef:* = undefined;
var num:* = 5;
var text:* = "abc";
var plain:* = {a: 1};
var xml:* = <r><a>1</a><b><a>2</a></b></r>;
var vectorClass:* = Vector;
var intClass:* = int;
for (var round:int = 0; round < 2; round++) {
    attempt("descendants of null", function ():* { return nothing..a; });
    attempt("descendants of undefined", function ():* { return undef..a; });
    attempt("descendants of a number", function ():* { return num..a; });
    attempt("descendants of a string", function ():* { return text..a; });
    attempt("descendants of an object", function ():* { return plain..a; });
    attempt("descendants of XML", function ():* { return xml..a.length(); });
    attempt("type application to null", function ():* { return nothing.<int>; });
    attempt("type application to undefined", function ():* { return undef.<int>; });
    attempt("type application to a number", function ():* { return num.<int>; });
    attempt("type application to int", function ():* { return intClass.<int>; });
    attempt("type application to Vector", function ():* { return new (vectorClass.<int>)().length; });
    attempt("delete by an XMLList", function ():* { var o:Object = {a: 1}; return delete o[xml.a]; });
    attempt("delete by a string", function ():* { var o:Object = {a: 1}; return delete o["a"]; });
}
