// The methods built on Array: splice with items, concat, sort, every, some, forEach.
function attempt(f:Function):void { try { f(); } catch (e:Error) { trace(e.name, e.errorID); } }
var sp:Vector.<int> = new Vector.<int>(); sp.push(1, 2, 3, 4, 5);
sp.splice(1, 0, 9); trace(sp);
trace(sp.splice(0, -1), sp);
var fx:Vector.<int> = new Vector.<int>(3, true); fx.splice(0, 1); trace(fx.length, fx.fixed);
var a:Vector.<int> = new Vector.<int>(); a.push(1);
var b:Vector.<int> = new Vector.<int>(); b.push(2);
var c:Vector.<int> = new Vector.<int>(); c.push(3);
trace(a.concat(b, c));
attempt(function():void { a.concat(null); });
attempt(function():void { a.concat([1]); });
var s:Vector.<Number> = new Vector.<Number>(); s.push(10, 9, 1, 100);
trace(s.sort(16)); trace(s.sort(0)); trace(s.sort(18));
trace(s.sort(function(x:Number, y:Number):Number { return x - y; }));
attempt(function():void { s.sort(undefined); });
var i:Vector.<int> = new Vector.<int>(); i.push(0, 1, 2, 7, 3);
trace(i.every(function(x:*, k:*, v:*):Boolean { return x >= 0; }), i.some(function(x:*, k:*, v:*):* { return 1; }));
trace(new Vector.<int>().every(function(x:*, k:*, v:*):Boolean { return false; }));
var sum:int = 0; i.forEach(function(x:int, k:*, v:*):void { sum += x; }); trace(sum);
