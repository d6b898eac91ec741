// Methods of a class called by their bare names: a class's static methods
// from its static methods (typed arguments and results), instance methods
// from instance methods (overrides of a subclass taken), the class's
// statics before a script function of the same name, and a with-scope in
// front of them; a static method called through a closure, call or apply.
function half(x:Number):Number { return -1; }

class Counter {
    public static var calls:int = 0;
    public var value:int;
    public var next:Counter;

    public function Counter(v:int) { value = v; }

    public static function fib(n:int):int {
        calls++;
        return n < 2 ? n : fib(n - 1) + fib(n - 2);
    }
    public static function half(x:Number):Number { return x / 2; }
    public static function halves(x:Number):Number { return half(half(x)); }
    public static function both(a:Boolean, s:String):String { return a ? s.toUpperCase() : s; }
    public static function chain(k:int):Counter { return k == 0 ? null : make(k); }
    public static function make(k:int):Counter {
        var c:Counter = new Counter(k);
        c.next = chain(k - 1);
        return c;
    }
    public static function withScope(o:Object):int {
        with (o) {
            return fib(3);
        }
    }
    public function sum():int { return next == null ? value : value + next.sum(); }
    public function twice(x:int):int { return 2 * x; }
    public function total():int { return sum() + twice(value); }
}

class Tripled extends Counter {
    public function Tripled(v:int) { super(v); }
    override public function twice(x:int):int { return 3 * x; }
    public function viaBase():int { return total() + sum(); }
}

trace(Counter.fib(15), Counter.calls);
trace(Counter.half(5), Counter.halves(10), half(5), Counter.both(true, "up"), Counter.both(false, "down"));
var c:Counter = Counter.chain(5);
trace(c.sum(), c.total(), new Tripled(4).viaBase(), new Tripled(4).total());
trace(Counter.withScope({fib: function(n:int):int { return 100 + n; }}), Counter.withScope({}));
var f:Function = Counter.fib;
trace(f(10), f.call(null, 6), f.apply(c, [7]));
