// Construction, lengths past the limit, element conversions of every type, keys and
// enumeration, class calls, map and filter.
function attempt(f:Function):void { try { f(); } catch (e:Error) { trace(e.name, e.errorID); } }
attempt(function():void { new Vector.<int>(-1); });
attempt(function():void { var v:Vector.<int> = new Vector.<int>(); v.length = 1e9; });
attempt(function():void { new Vector.<Number>(134217728); });
attempt(function():void { new Vector.<int>("3"); });
trace(new Vector.<int>(3.7).length);
var fx:Vector.<int> = new Vector.<int>(2, true); trace(fx.fixed); fx.fixed = false; fx.push(1); trace(fx.length);
var i:Vector.<int> = new Vector.<int>(); i.push("7", 3.9, -2.5, true); trace(i.join(","));
var u:Vector.<uint> = new Vector.<uint>(); u.push(-1, 3.5); trace(u.join(","));
var d:Vector.<Number> = new Vector.<Number>(); d.push("1.5", undefined, null); trace(d.join(","));
var f:Vector.<float> = new Vector.<float>(); f.push(1.5, undefined); trace(f.join(",")); trace(f.indexOf(1.5));
var o:Vector.<*> = new Vector.<*>(); o.push(undefined, null, "a"); trace(o.join(",")); trace(o[0] === null);
// Vector.<*> keeps undefined through every store; Vector.<Object> makes it null.
o[1] = undefined; o.unshift(undefined); o.splice(1, 0, undefined); o.insertAt(0, undefined);
trace(o.join(","), o[1] === undefined, o.indexOf(undefined));
var ob:Vector.<Object> = new Vector.<Object>(); ob.push(undefined); ob[1] = undefined; trace(ob[0] === null, ob[1] === null);
var n:Vector.<Number> = new Vector.<Number>(); n.push(NaN, -0); trace(n.indexOf(NaN)); trace(n.indexOf(0)); trace(n.includes(NaN));
var any:* = i; trace(any.push(5)); trace(any.join(null)); trace(any.pop()); trace(any.indexOf(3.7)); trace(any.indexOf(undefined));
var k:Array = []; for (var key:* in i) trace(key); for each (var val:* in i) trace(val);
trace(i["1"]); attempt(function():void { var x:* = i["1.5"]; }); attempt(function():void { i["-1"] = 1; }); attempt(function():void { i["abc"] = 1; });
trace(Vector.<int>(i) === i);
attempt(function():void { Vector.<int>(null); });
attempt(function():void { Vector.<int>(); });
var m:Vector.<int> = i.map(function(x:int, ix:uint, vv:Vector.<int>):int { return x * 2; }); trace(m);
trace(i.filter(function(x:int, ix:uint, vv:Vector.<int>):* { return x > 0 ? true : 1; }).join(","));
trace(i.every(function(x:int, ix:uint, vv:Vector.<int>):Boolean { return true; })); trace(new Vector.<int>().some(function(x:*, y:*, z:*):Boolean { return true; }));
