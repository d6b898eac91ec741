// Methods whose only scope is their receiver, some reading it and some
// not: bare names of fields and statics, a closure that captures the
// method's scopes, a with-scope, a handler, a getter, a global function
// and a global variable named from a method.
var hits:int = 0;
function bump(n:int):int { hits += n; return hits; }

class Counter {
    public var n:int = 0;
    public var next:Counter;
    public static var made:int = 0;

    public function Counter(next:Counter) {
        this.next = next;
        made++;
    }
    public function depth():int {
        return next == null ? 1 : 1 + next.depth();
    }
    public function add(k:int):int {
        n += k;
        return n;
    }
    public function adder():Function {
        return function (k:int):int { n += k; return n; };
    }
    public function viaWith(o:Object):String {
        with (o) {
            return String(x) + "/" + n;
        }
    }
    public function guarded(k:int):String {
        try {
            if (k < 0)
                throw new Error("negative " + k);
            return "ok " + add(k);
        } catch (e:Error) {
            return e.message + " " + n;
        }
        return "";
    }
    public function get twice():int { return n * 2; }
    public function global():int { return bump(n); }
    public static function count():int { return made; }
    public static function chain(d:int):Counter {
        return d == 0 ? null : new Counter(chain(d - 1));
    }
}

var c:Counter = Counter.chain(5);
trace(c.depth() + " " + Counter.count());
trace(c.add(3) + " " + c.add(4));
var f:Function = c.adder();
trace(f(10) + " " + c.n);
trace(c.viaWith({x: "w"}) + " " + c.viaWith({x: 1, n: "shadow"}));
trace(c.guarded(1) + "; " + c.guarded(-2));
trace(c.twice + " " + c.global() + " " + c.next.global() + " " + hits);
