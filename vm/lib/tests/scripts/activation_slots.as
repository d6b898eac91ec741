// Typed locals that closures capture live in the method's activation: each
// starts with its type's default value, every call makes a fresh
// activation, and the closures see later stores.
function defaults():String {
    var n:Number;
    var i:int;
    var u:uint;
    var b:Boolean;
    var s:String;
    var o:Object;
    var a:*;
    var v:Vector.<int>;
    var shown:Function = function():String {
        return n + "," + i + "," + u + "," + b + "," + s + "," + o + "," + a + "," + v;
    };
    var before:String = shown();
    n = 1.5; i = -2; u = 3; b = true; s = "s"; o = {}; a = null; v = new Vector.<int>();
    return before + " / " + shown();
}
trace(defaults());

// Declared values of optional parameters are captured as well.
function withDefaults(x:int = 7, y:String = "why", z:Number = 0.25):Function {
    return function():String { return x + ":" + y + ":" + z; };
}
trace(withDefaults()(), withDefaults(1)(), withDefaults(1, "b", -1)());

// A fresh activation per call: counters do not share their state.
function counter(start:int):Function {
    var n:int = start;
    var step:uint;
    return function():int { step = step + 1; n += step; return n; };
}
var c1:Function = counter(10);
var c2:Function = counter(0);
trace(c1(), c1(), c2(), c1(), c2());

// Two levels of activations, and a catch scope inside one.
function outer(k:int):Function {
    var total:Number;
    var count:int;
    return function(d:Number):String {
        var note:String;
        try {
            if (d < 0)
                throw new RangeError("negative");
            if (isNaN(total))
                total = 0;
            total += d;
            count++;
        } catch (e:RangeError) {
            note = e.message;
        }
        var inner:Function = function():String { return k + "/" + count + "/" + total + "/" + note; };
        return inner();
    };
}
var o1:Function = outer(3);
trace(o1(1), o1(-1), o1(2.5));
