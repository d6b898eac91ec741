// Conversion by class call, class names, texts, includes, float splice counts,
// clamped slice positions, removeAt and insertAt.
import orvane.getQualifiedClassName;
class Secret {}
var i:Vector.<int> = Vector.<int>([1, 2.5, "3"]);
trace(i, i.length);
trace(getQualifiedClassName(i), getQualifiedClassName(new Vector.<*>()), getQualifiedClassName(new Vector.<Secret>()));
var n:Vector.<Number> = new Vector.<Number>(); n.push(1.5, -2);
trace(n.toLocaleString(), n.toString());
var o:Vector.<*> = new Vector.<*>(); o.push(null, undefined, 3);
trace(o.toLocaleString());
trace(o.includes(null), o.includes(undefined), o.includes(3), o.includes("3"));
var f:Vector.<float> = new Vector.<float>(); f.push(1, 2, 3, 4, 5);
trace(f.splice(1, -1), f);
var e:Vector.<int> = new Vector.<int>();
trace(e.join(), e.lastIndexOf(0), e.isEmpty());
var s:Vector.<int> = new Vector.<int>(); s.push(5, 6, 7);
trace(s.slice(-2), s.slice(1, -1), s.slice(NaN, Infinity), s.slice(-Infinity, 2.9));
for each (var x:* in s) trace(x);
trace(s.removeAt(0), s.insertAt(0, 9), s);
