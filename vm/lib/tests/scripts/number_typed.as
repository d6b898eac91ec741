// The number classes from typed code: the AS3 methods bound early on
// typed receivers, the class constants, and the classes called and
// constructed, which make primitive values.
var n:Number = 1234.5678;
var i:int = -255;
var u:uint = 4294967295;
var f:float = float(2.5);
var b:Boolean = true;
trace(n.toString(), n.toString(16), n.toFixed(2), n.toPrecision(6), n.toExponential(3), n.valueOf());
trace(i.toString(), i.toString(16), i.toFixed(1), i.toPrecision(2), i.toExponential(0), i.valueOf());
trace(u.toString(), u.toString(2), u.toFixed(0), u.toPrecision(3), u.toExponential(1), u.valueOf());
trace(f.toString(), f.toString(3), f.toFixed(3), f.toPrecision(2), f.toExponential(2), f.valueOf());
trace(b.toString(), b.valueOf(), false.toString());
// toPrecision of Number prints as toString for an undefined count; float
// has no such rule.
var none:* = undefined;
trace(n.toPrecision(none), u.toPrecision(none));
try { f.toPrecision(none); } catch (e:RangeError) { trace("float", e.errorID); }
trace(Number(), Number("0x10"), Number(" 7 "), new Number(3).toFixed(1), typeof new Number(3));
trace(int(), int(-3.9), int("077"), new int(2147483648), typeof new int(1));
trace(uint(), uint(-1), uint(4294967296), new uint(-2), typeof new uint(1));
// Called as a function, float converts exactly one argument.
try { float(); } catch (e:ArgumentError) { trace("float()", e.errorID); }
trace(new float(), float(1 / 3), new float("0.25"), typeof float(1));
trace(Boolean(), Boolean(""), Boolean("false"), new Boolean(0), typeof new Boolean(1));
trace(new Number(5) is Number, new int(5) is int, new uint(5) is uint, float(1) is float, 3.5 is int);
trace(Number.length, int.length, uint.length, float.length, Boolean.length);
trace(Number.NaN, Number.NEGATIVE_INFINITY, Number.POSITIVE_INFINITY, Number.MAX_VALUE == 1.7976931348623157e308);
trace(int.MIN_VALUE, int.MAX_VALUE, uint.MIN_VALUE, uint.MAX_VALUE);
trace(float.NaN, float.NEGATIVE_INFINITY, float.POSITIVE_INFINITY, float.MAX_VALUE, float.MIN_VALUE);
trace(float.E, float.LN10, float.LN2, float.LOG2E, float.PI, float.SQRT1_2, float.SQRT2);
trace(Math.E, Math.LN10, Math.LN2, Math.LOG10E, Math.LOG2E, Math.PI, Math.SQRT1_2, Math.SQRT2);
trace(Number.E, Number.LN10, Number.LN2, Number.LOG10E, Number.LOG2E, Number.PI, Number.SQRT1_2, Number.SQRT2);
