// Names found from the same instruction again and again, where the answer
// changes with the receiver's class, the closure's captured scopes, a
// with-scope.
function label():String { return "global label"; }

class Base {
    public function describe():String { return label() + " " + escape("a b"); }
    public function twice():String { return describe() + "/" + label(); }
}

class Shadowing extends Base {
    public function label():String { return "own label"; }
}

function makeCounter(start:int, step:int):Function {
    var count:int = start;
    return function():int {
        count += step;
        return count;
    };
}

var objects:Array = [new Base(), new Shadowing(), new Base(), new Shadowing()];
for each (var o:Base in objects)
    trace(o.describe(), o.twice());

var a:Function = makeCounter(0, 1);
var b:Function = makeCounter(100, 10);
trace(a(), b(), a(), b(), a(), b());
trace(a(), a(), b(), b(), a());

var bag:Object = {seen: "from the bag"};
var seen:String = "from the script";
function look():String { return seen; }
for (var i:int = 0; i < 2; i++) {
    with (bag) {
        trace(seen, look());
    }
    bag = {other: 1};
}

