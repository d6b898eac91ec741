// Rest arrays and arguments objects are Arrays; sizes a script chooses
// that cannot be met are catchable errors.
function errorOf(f:Function):String {
    try { f(); } catch (e:Error) { return String(e.errorID); }
    return "none";
}
function rest(a:*, ...more):String { return more.length + ":" + String(more) + ":" + (more is Array); }
trace(rest(1), rest(1, 2, 3));
function args(a:*, b:* = 5):String {
    var names:Array = [];
    for (var k:* in arguments)
        names.push(k);
    return arguments.length + ":" + String(arguments) + ":" + String(names) + ":" + (arguments.callee == args) + ":" + (arguments is Array);
}
trace(args(1), args(1, 2));
var anonymous:Function = function():* { return arguments.callee; };
trace(anonymous() == anonymous);
class Calls {
    public function method():* { return arguments.callee; }
    public function plain(...values):uint { return values.length; }
}
var c:Calls = new Calls();
var callee:* = c.method();
trace(callee is Function, callee == c.method);
// apply spreads an Array; a count beyond what a call can take is refused.
trace(c.plain.apply(null, [1, 2, 3]), rest.apply(null, [0, "x", "y"]));
var huge:Array = new Array(20000000);
trace(errorOf(function():void { c.plain.apply(null, huge); }));
// Long sparse arrays stay cheap: concat, slice, reverse, splice, unshift.
var s:Array = [];
s[4000000000] = "last";
s[1] = "first";
var tail:Array = s.slice(3999999990);
trace(tail.length, tail[10], 0 in tail);
var both:Array = [0].concat(s, ["end"]);
trace(both.length, both[2], both[4000000001], both[4000000002]);
trace(errorOf(function():void { s.concat(s); }));
s.reverse();
trace(s[0], s[3999999999], s.length);
s.unshift("new");
trace(s[0], s[1], s[4000000000], s.length);
trace(s.splice(1, 1), s[0], s[3999999999], s.length);
trace(s.shift(), s[0], s.length, s[3999999998], s.lastIndexOf("last"));
var grown:Array = [1];
grown.length = 4000000000;
grown.push(2);
trace(grown.length, grown[4000000000], grown.pop(), grown.length);
var filled:Array = new Array(4000000000);
filled[3999999999] = 1;
trace(filled.indexOf(undefined), filled.lastIndexOf(undefined), filled.lastIndexOf(1, 1));
// An index past 2^32 - 2 is a plain property.
var edge:Array = [];
edge[4294967295] = "p";
trace(edge.length, edge[4294967295]);
