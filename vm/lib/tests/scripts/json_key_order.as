// The order of dynamic properties (for-in, JSON.stringify) follows the keys'
// texts and the order they were added, never where their strings were
// allocated: interpreted and compiled runs, which allocate differently, print
// the same lines.
var o:Object = {name: "pool", depth: 2, volume: 3.5, heater: true, pump: "vs", light: null};
trace(JSON.stringify(o));
var p:Object = {};
p.alpha = 1; p.beta = 2; p.gamma = 3; p.delta = 4; p.epsilon = 5; p.zeta = 6; p.eta = 7;
trace(JSON.stringify(p));
var keys:Array = [];
for (var k:String in p) keys.push(k);
trace(keys.join(","));
var q:Object = JSON.parse('{"id":7,"title":"spa","tags":["a","b"],"owner":{"first":"x","last":"y"}}');
trace(JSON.stringify(q));
class Item { public var id:int = 1; public var label:String = "l"; }
var it:Item = new Item();
trace(JSON.stringify({item: it, count: 2, list: [it]}));
