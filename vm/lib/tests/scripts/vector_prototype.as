// The prototype functions: receiver checks, argument conversions, rest arguments.
function attempt(f:Function):void { try { f(); } catch (e:Error) { trace(e.name, e.errorID); } }
var i:Vector.<int> = new Vector.<int>(); i.push(1, 2);
var proto:* = (Vector.<int>).prototype;
trace(proto.push.call(i, "7", 3.9), i);
trace(proto.push.call(i), i.length);
attempt(function():void { proto.push.call(new Vector.<uint>(), 1); });
var fixed:Vector.<int> = new Vector.<int>(1, true);
attempt(function():void { proto.push.call(fixed, 1); });
trace(fixed.length);
trace(proto.unshift.call(i, 0), i);
trace(proto.join.call(i, null));
trace(proto.slice.call(i, null, null));
trace(proto.lastIndexOf.call(i, 7), proto.indexOf.call(i, 3.7), proto.indexOf.call(i, undefined));
trace(proto.map.call(i, function(x:*, y:*, z:*):* { return x + 1; }));
trace(proto.concat.call(i, i));
var names:String = ""; for (var k:String in proto) names += k; trace(names == "");
var fp:* = (Vector.<float>).prototype; var f:Vector.<float> = new Vector.<float>(); f.push(1.5, 2.5);
trace(fp.lastIndexOf.call(f, 2.5), fp.indexOf.call(f, 1.5));
var d:Vector.<Number> = new Vector.<Number>(1);
trace((Vector.<Number>).prototype.indexOf.call(d, undefined));
var s:Vector.<Number> = new Vector.<Number>(); s.push(1, 9, 10, 100);
trace((Vector.<Number>).prototype.sort.call(s, 8));
