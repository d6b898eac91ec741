// The prototype functions of the number classes and Boolean: receivers
// converted or refused, the neutral values of the prototypes themselves,
// and none of them enumerable.
function t(f:Function):void {
    try { trace(f()); } catch (e:*) { trace(e.name, e.errorID); }
}
var nt:Function = Number.prototype.toString;
t(function():* { return nt.call(255, 16); });
t(function():* { return nt.call(Number.prototype); });
t(function():* { return nt.call("5"); });
t(function():* { return Number.prototype.valueOf.call(Number.prototype); });
t(function():* { return Number.prototype.valueOf.call(true); });
t(function():* { return Number.prototype.toFixed.call("2.5", 1); });
t(function():* { return Number.prototype.toPrecision.call(12.5, undefined); });
t(function():* { return Number.prototype.toPrecision.call(12.5, null); });
t(function():* { return Number.prototype.toPrecision.call(12.5, 3); });
t(function():* { return Number.prototype.toExponential.call(1234, 1); });
t(function():* { return Number.prototype.toLocaleString === Number.prototype.toString; });
t(function():* { return int.prototype.toString.call(255, 16); });
t(function():* { return int.prototype.toString.call(3.5); });
t(function():* { return int.prototype.toString.call(int.prototype); });
t(function():* { return int.prototype.valueOf.call(3.5); });
t(function():* { return int.prototype.toFixed.call(3.25, 1); });
t(function():* { return uint.prototype.toString.call(3.5); });
t(function():* { return uint.prototype.toString.call(-1); });
t(function():* { return uint.prototype.valueOf.call(-1); });
t(function():* { return uint.prototype.valueOf.call(7); });
t(function():* { return uint.prototype.toPrecision.call(1234, 2); });
t(function():* { return float.prototype.toString.call(float(0.5), 2); });
t(function():* { return float.prototype.toString.call(0.5); });
t(function():* { return float.prototype.valueOf.call(float.prototype); });
t(function():* { return float.prototype.toFixed.call(0.1, 12); });
t(function():* { return float.prototype.toPrecision.call(1, undefined); });
t(function():* { return Boolean.prototype.toString.call(true); });
t(function():* { return Boolean.prototype.toString.call(Boolean.prototype); });
t(function():* { return Boolean.prototype.valueOf.call(Boolean.prototype); });
t(function():* { return Boolean.prototype.valueOf.call(0); });
t(function():* { return Boolean.prototype.toString.call("true"); });
function listed(proto:Object):String {
    var names:String = "";
    for (var k:String in proto)
        names += k + " ";
    return names;
}
// A property added later is listed; the prototype functions are not.
Number.prototype.added = 1;
trace("Number:", listed(Number.prototype));
delete Number.prototype.added;
trace("int:", listed(int.prototype), "uint:", listed(uint.prototype), "float:", listed(float.prototype),
      "Boolean:", listed(Boolean.prototype));
trace(Number.prototype.propertyIsEnumerable("toString"), Number.prototype.hasOwnProperty("toFixed"));
