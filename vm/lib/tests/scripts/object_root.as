// The root classes: the prototype functions every object inherits, Function's
// call, apply, length and text, Class, Namespace values and bound methods.

// Object's prototype functions; none of them is enumerable.
var o = {a: 1};
trace(o, String(o), o.toString(), o.toLocaleString(), o.valueOf() === o);
trace(Object.prototype.toString === Object.prototype.toLocaleString);
trace(o.hasOwnProperty("a"), o.hasOwnProperty("b"), o.hasOwnProperty("toString"));
// No argument asks for the name "null".
trace(o.hasOwnProperty(), ({"null": 1}).hasOwnProperty());
trace(o.propertyIsEnumerable("a"), o.propertyIsEnumerable("toString"));
var count = 0;
for (var name in Object.prototype)
    count++;
trace("enumerable on Object.prototype:", count);
Object.prototype.setPropertyIsEnumerable("valueOf", true);
for (name in Object.prototype)
    trace("made enumerable:", name);
Object.prototype.setPropertyIsEnumerable("valueOf", false);
o.setPropertyIsEnumerable("a", false);
trace(o.propertyIsEnumerable("a"), o.a);
for (name in o)
    trace("still listed:", name);
trace(Object.prototype.isPrototypeOf(o), o.isPrototypeOf(Object.prototype), o.isPrototypeOf(undefined));
trace(Object.prototype.isPrototypeOf(5), Object.prototype.isPrototypeOf(null));
var toText = Object.prototype.toString;
trace(toText.call(5), toText.call(0.5), toText.call(true), toText.call("s"));
// A function's class string names its method by number, as a closure and a
// bound method each read (the text of Function's toString stays
// "function Function() {}").
var fnText:RegExp = /^\[object Function-[0-9]+\]$/;
trace(fnText.test(toText.call(function ():void {})), fnText.test(toText.call(Math.max)),
      fnText.test(Object.prototype.toLocaleString.call(function ():void {})), toText.call(Function));
// There are no wrapper objects: valueOf answers a primitive receiver itself,
// and toLocaleString is toString, even where the class has a toString of
// its own (Boolean, String).
var valueOf = Object.prototype.public::valueOf;
var toLocale = Object.prototype.public::toLocaleString;
trace(typeof valueOf.call(5), valueOf.call("s") === "s", valueOf.call(false) === false, valueOf.call(o) === o);
trace(toLocale.call(5), toLocale.call("s"), toLocale.call(true), toLocale.call({toString: function():String { return "own"; }}));
trace(Object(null), Object(undefined), Object(5), Object.length);

// Dynamic instances of classes can hide their properties as well.
dynamic class Bag {}
var bag = new Bag();
bag.x = 1;
bag.y = 2;
bag.setPropertyIsEnumerable("x", false);
for (name in bag)
    trace("bag lists", name);
var five:* = 5;
try {
    five.setPropertyIsEnumerable("x", false);
} catch (e) {
    trace("primitive:", e.errorID);
}

// Functions as constructors: an object or null result replaces the new object.
var Point = function(x) { this.x = x; };
var p = new Point(3);
trace(p.x, Point.prototype.isPrototypeOf(p), p.hasOwnProperty("x"));
var ReturnsString = function() { this.y = 1; return "s"; };
var ReturnsObject = function() { return {z: 2}; };
var ReturnsNull = function() { return null; };
trace(new ReturnsString().y, new ReturnsObject().z, new ReturnsNull());

// call and apply; apply's argument list must be an Array.
var add = function(a, b) { return a + b; };
trace(add.call(null, 1, 2), add.apply(null), add.apply(null, null), add.length);
try {
    add.apply(null, 3);
} catch (e) {
    trace("apply of 3:", e.errorID, e is TypeError);
}
var self = function() { return this; };
trace(self.call(o) === o, self.call(null) === self.call(undefined));
trace(add, Function.prototype.toString.call(add), Function.length, Function.prototype.toString());
var protoCall = Function.prototype.public::call;
var protoApply = Function.prototype.public::apply;
try {
    protoCall.call(5);
} catch (e) {
    trace("call on 5:", e.errorID);
}
var mul = function(a, b) { return a * b; };
trace(protoCall.call(mul, null, 6, 7), protoApply.call(mul, null, [3, 4]), mul.apply(null, [5, 6]));
try {
    protoApply.call(mul, null, 3);
} catch (e) {
    trace("prototype apply of 3:", e.errorID);
}
trace("abc".hasOwnProperty("length"), "abc".hasOwnProperty("nope"));
function typed(a:int, b:String, c, d:Number = 1, ...rest):Number { return a; }
function untyped(a) {}
trace(typed.length, typed.declaration, untyped.declaration);
var FunctionClass:* = Function;
var empty = new Function();
trace(empty(), typeof empty);
try {
    new FunctionClass("return 1");
} catch (e) {
    trace("Function with a body:", e.errorID, e is EvalError);
}

// Class
class Plain {}
trace(Class.length, Plain, Object, typeof Plain, Plain.prototype.constructor === Plain);
try {
    new Class();
} catch (e) {
    trace("new Class:", e.errorID);
}

// Bound methods keep their receiver, are the same for the same object and
// method, and have no prototype.
class Holder {
    public var name:String;
    function Holder(n:String) { name = n; }
    public function who():String { return name; }
}
var h = new Holder("h");
var bound = h.who;
trace(bound(), bound.call(new Holder("other")), h.who === h.who, h.who === new Holder("h").who);
trace(bound.prototype);
try {
    bound.prototype = {};
} catch (e) {
    trace(e, e is ReferenceError);
}
try {
    new bound();
} catch (e) {
    trace("new on a bound method:", e.errorID);
}

// Namespaces
var n1 = new Namespace("http://x");
trace(n1.uri, n1.prefix, n1, n1.toString(), n1.valueOf(), n1 == new Namespace("http://x"));
var n2 = new Namespace("p", "http://y");
trace(n2.prefix, n2.uri, n2);
var n3 = new Namespace("", "");
trace(n3.uri == "", n3.prefix == "", new Namespace().uri == "", new Namespace().prefix == "");
trace(Namespace(n1) === n1, Namespace("http://z").uri, Namespace.length);
try {
    new Namespace("p", "");
} catch (e) {
    trace("prefix without uri:", e.errorID, e is TypeError);
}
for (name in n2)
    trace("namespace has", name, n2[name]);
for each (var v in n2)
    trace("namespace value", v);
trace(n2.propertyIsEnumerable("uri"), n2.propertyIsEnumerable("prefix"), n2.propertyIsEnumerable("x"));
trace(n2.hasOwnProperty("uri"), "[" + Namespace.prototype.toString() + "]", "[" + Namespace.prototype.valueOf() + "]");
try {
    Namespace.prototype.toString.call(5);
} catch (e) {
    trace("toString of 5:", e.errorID);
}
