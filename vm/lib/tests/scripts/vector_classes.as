// Vectors of a class: one class per element class, coerced elements.
function attempt(f:Function):void { try { f(); } catch (e:Error) { trace(e.name, e.errorID); } }
package { public class Foo { public var n:int; public function Foo(n:int = 0) { this.n = n; } } }
package { public class Bar extends Foo {} }
var i:Vector.<int> = new Vector.<int>(); i.push(1, 2);
var a:Vector.<Foo> = new Vector.<Foo>(); a.push(new Foo(1), new Bar()); trace(a.length, a[1] is Bar);
attempt(function():void { a.push(i); });
var a2:Vector.<Foo> = new Vector.<Foo>(); trace(Object(a2).constructor === Object(a).constructor);
trace(a.slice(0, 1)[0].n);
var ob:Vector.<Object> = a as Vector.<Object>; trace(ob == a);
var any:Vector.<*> = new Vector.<*>(); any.push(new Foo(2)); trace(Vector.<Foo>(any)[0].n);
var vv:Vector.<Vector.<int>> = new Vector.<Vector.<int>>(); vv.push(i); trace(vv[0][1]);
attempt(function():void { vv.push(new Vector.<uint>()); });
// concat takes the vector of any class through Vector$object's check; the
// elements are then coerced to this vector's element class.
a2.push(new Bar());
trace(a.concat(a2).length);
var objects:Vector.<Object> = new Vector.<Object>(); objects.push(5);
attempt(function():void { a.concat(objects); });
attempt(function():void { a.concat(i); });
