// Typed locals and stack values in compiled bodies: each line is compared
// between the compiled and the interpreted run of this program.
function wrapInt():void {
    var a:int = 2147483647;
    a += 1;
    var b:int = a - 1;
    var m:int = 123456789 * 987654321;
    var p:int = 65536 * 65536;
    var q:int = -7 * 3;
    trace("int", a, b, m, p, q, a + b, int(a + b));
}
function unsignedValues():void {
    var u:uint = 4294967295;
    var i:int = -1;
    trace("uint", u + 1, uint(u + 1), u + i, i + u, u * 2, uint(u * 2), u == i, u > i, uint(i) == u);
    var v:uint = 3;
    v -= 5;
    trace("uint wrap", v, v >>> 1, v >> 1);
}
function numbers(z:Number):void {
    var n:Number = NaN;
    trace("nan", n < 1, n >= 1, !(n < 1), n == n, n != n);
    if (n < 1) trace("lt"); else trace("not lt");
    if (!(n >= 1)) trace("not ge");
    trace("zero", 1 / -z, 1 / (-4 % 2), -4 % 2, 5.5 % 2, -5.5 % -2, 7 % 0);
    var d:Number = 4294967296 + 5;
    trace("bits", d | 0, d >>> 0, d >> 1, ~d, 1 << 33, -1 >>> 28, 3e9 | 0, -3e9 >> 0);
    var x:Number = 3e9;
    var k:int = x;
    k++;
    trace("conv", k, int(-2.5), uint(-2.5), int(1e20), int(NaN), uint(Infinity), Boolean(-0), Boolean(NaN));
}
function booleans(t:Boolean):void {
    var b:Boolean = t;
    trace("bool", b + 1, b == 1, b === true, b + b, !b, b && 3, b || 4);
    var c:Boolean = 2 > 1;
    trace("cmp", c, 1 < 2 == true, (3 > 2) + 1);
}
function merges(flag:Boolean):void {
    var v:* = flag ? 1 : 2.5;
    var w:* = flag ? 1 : "s";
    var x:Number = flag ? 1 : 2.5;
    var y:* = flag ? uint(4000000000) : -1;
    trace("merge", v, w, x, y, typeof v, typeof w, typeof y);
    var s:Number = 0;
    for (var i:int = 0; i < 5; i++)
        s += i * 0.5;
    var j:* = 0;
    for (; j < 3; j++) {}
    trace("loop", s, j, typeof j);
}
function vectors():void {
    var vi:Vector.<int> = new Vector.<int>(3);
    var vu:Vector.<uint> = new Vector.<uint>(2);
    var vd:Vector.<Number> = new Vector.<Number>(2);
    vi[0] = 5; vi[1] = 3.9; vi[2] = -2147483648;
    vu[0] = -1; vu[1] = 4294967296 + 7;
    vd[0] = NaN; vd[1] = 7;
    trace("vec", vi[0], vi[1], vi[2], vu[0], vu[1], vd[0], vd[1], vi[0.0], vd[1] / 2);
    vi[3] = 9;
    trace("append", vi.length, vi[3]);
    var tries:Array = [
        function():* { return vi[4]; }, function():* { return vi[-1]; }, function():* { vi[6] = 1; return 0; },
        function():* { return vi[1.5]; }, function():* { var f:Vector.<Number> = new Vector.<Number>(1, true); f[1] = 2; return 0; }];
    for (var t:int = 0; t < tries.length; t++) {
        try { trace("try", t, tries[t]()); } catch (e:Error) { trace("caught", t, e.errorID); }
    }
    try { var none:Vector.<int> = null; trace(none[0]); } catch (e:Error) { trace("null read", e.errorID); }
    try { var none2:Vector.<Number> = null; none2[0] = 1; } catch (e:Error) { trace("null write", e.errorID); }
    var k:int = 0;
    var sum:Number = 0;
    for (k = 0; k < vi.length; k++) sum += vi[k];
    for (k = 0; k < vd.length; k++) vd[k] = vd[k] * 2 + k;
    trace("sum", sum, vd[0], vd[1]);
}
function half(n:int):Number { return n / 2; }
function twice(x:Number, y:int, b:Boolean):Number { return b ? x * 2 + y : x - y; }
function sumOf(v:Vector.<Number>):Number {
    if (v == null) return -1;
    var s:Number = 0;
    for (var i:int = 0; i < v.length; i++) s += v[i];
    return s;
}
function optional(a:int, b:int = 10):int { return a + b; }
function calls():void {
    var h:Number = half(7);
    var t:Number = twice(2.5, 3.9, true) + twice(1, 1, false);
    var p:Number = 3.7;
    var vd:Vector.<Number> = new Vector.<Number>(3);
    vd[0] = 1.5; vd[1] = 2; vd[2] = 0.25;
    trace("calls", h, t, half(p), half(-1), sumOf(vd), sumOf(null), optional(1), optional(1, 2), Math.sqrt(2), Math.sqrt(-1), Math.sqrt(16));
    try { sumOf(Object(new Vector.<int>(1)) as Vector.<Number>); trace("as null ok"); } catch (e:Error) { trace("caught", e.errorID); }
}
wrapInt();
unsignedValues();
numbers(0);
booleans(true);
booleans(false);
merges(true);
merges(false);
vectors();
calls();
// A function called directly keeps its place in stack traces.
function inner(n:int):int {
    if (n > 1)
        trace(new Error("inner").getStackTrace());
    return n;
}
function outer(n:int):int { return inner(n) + 1; }
trace("trace", outer(2));
