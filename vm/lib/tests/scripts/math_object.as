// Object's typed methods with missing arguments, and Math's constants and
// refusals.
// A missing or undefined name is the String null, read as the name "null"
// (ECMAScript reads "undefined").
var o:Object = {"null": 1};
var p:Object = {};
trace(o.hasOwnProperty(), o.hasOwnProperty(undefined), p.hasOwnProperty(), o.propertyIsEnumerable(null));
trace(o.isPrototypeOf(undefined), Object.prototype.isPrototypeOf(o), Object.prototype.isPrototypeOf(5));
trace(Math.PI, Math.E, Math.SQRT2);
var M:* = Math;
try { M(); } catch (e:TypeError) { trace("call", e.errorID); }
try { new M(); } catch (e:TypeError) { trace("new", e.errorID); }
try { M.PI = 3; } catch (e:ReferenceError) { trace("write", e.errorID); }
trace(Math.PI, Math.min(2, 1, 3), Math.max(), Math.abs(-0.5), Math.floor(-1.5), Math.ceil(-1.5));
for (var k:String in Math) trace("enumerable", k);
