// A method finds a name on its receiver only when the method's own class
// binds it: a subclass that defines a public method named like a global
// (escape) does not hide the global from the base class's methods, while
// an override of a method the base class binds is found as usual. A
// closure made in the method captures the receiver as a scope of its own,
// which is asked by the receiver's own class.
class Base {
    public function show(s:String):String { return escape(s); }
    public function read():String { var f:Function = escape; return f("a b"); }
    public function own():String { return kind(); }
    public function kind():String { return "base"; }
    public function later():Function { return function(s:String):String { return escape(s); }; }
    public static function shared(s:String):String { return escape(s); }
}

class Sub extends Base {
    public function escape(s:String):String { return "own " + s; }
    override public function kind():String { return "sub"; }
}

class Deeper extends Sub {
    public function twice(s:String):String { return escape(s) + "|" + show(s); }
}

var list:Array = [new Base(), new Sub(), new Deeper(), new Sub()];
for each (var b:Base in list)
    trace(b.show("a b"), b.read(), b.own(), b.later()("c d"), Base.shared("e f"));
trace(new Deeper().twice("g h"));
