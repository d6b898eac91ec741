// Number fields of objects of a class kept in a Vector of that class, read
// and written in a double loop through typed locals: elements that are a
// subclass's instances or null, indexes past the end, below zero and
// fractional, fields holding NaN, and vectors reached through a slot, a
// parameter and a local. Every line must read the same however the program
// runs.
class Body {
    public var x:Number;
    public var v:Number;
    public var mass:Number;
    public function Body(x:Number, v:Number, mass:Number) {
        this.x = x;
        this.v = v;
        this.mass = mass;
    }
}
// Its own fields come after Body's, so Body's stay where they are.
class Heavy extends Body {
    public var drag:Number = 0.5;
    public function Heavy(x:Number, v:Number, mass:Number) { super(x, v, mass); }
}

function outcome(f:Function):String {
    try { return String(f()); } catch (e:Error) { return e.name + " " + e.errorID; }
    return "";
}

class System {
    public var bodies:Vector.<Body> = new Vector.<Body>();

    public function step(dt:Number):void {
        var n:int = bodies.length;
        for (var i:int = 0; i < n; i++) {
            var bi:Body = bodies[i];
            for (var j:int = i + 1; j < n; j++) {
                var bj:Body = bodies[j];
                var d:Number = bi.x - bj.x;
                var f:Number = dt / (d * d + Math.sqrt(d * d + 1));
                bi.v -= d * bj.mass * f;
                bj.v += d * bi.mass * f;
            }
        }
        for (i = 0; i < n; i++) {
            var b:Body = bodies[i];
            b.x += dt * b.v;
        }
    }

    public function describe():String {
        var text:String = "";
        for (var i:int = 0; i < bodies.length; i++) {
            var b:Body = bodies[i];
            text += (i ? " " : "") + b.x.toFixed(6) + "/" + b.v.toFixed(6);
        }
        return text;
    }

    // The element at i, through the typed local the loops use.
    public function massAt(i:int):Number {
        var b:Body = bodies[i];
        return b.mass;
    }
    public function massAtNumber(i:Number):Number {
        var b:Body = bodies[i];
        return b.mass;
    }
}

function run(s:System, steps:int):String {
    for (var k:int = 0; k < steps; k++)
        s.step(0.01);
    return s.describe();
}

function total(list:Vector.<Body>):Number {
    var sum:Number = 0;
    for (var i:int = 0; i < list.length; i++) {
        var b:Body = list[i];
        sum += b.mass * b.v;
    }
    return sum;
}

var plain:System = new System();
for (var p:int = 0; p < 4; p++)
    plain.bodies.push(new Body(p * 1.5, -p * 0.25, 1 + p));
trace("plain", run(plain, 200));
trace("momentum", total(plain.bodies).toFixed(9));

// A subclass's instances among the class's own: the same numbers as the
// plain system's, Heavy's own field untouched.
var mixed:System = new System();
for (p = 0; p < 4; p++)
    mixed.bodies.push(p % 2 ? new Heavy(p * 1.5, -p * 0.25, 1 + p) : new Body(p * 1.5, -p * 0.25, 1 + p));
trace("mixed", run(mixed, 200));
trace("drag", Heavy(mixed.bodies[1]).drag, Heavy(mixed.bodies[3]).drag, mixed.bodies[2] is Heavy);

// NaN in a field spreads through the sums of every body it meets.
var spoiled:System = new System();
for (p = 0; p < 3; p++)
    spoiled.bodies.push(new Body(p, 0, 1));
spoiled.bodies[1].mass = NaN;
trace("nan", run(spoiled, 3));
trace("nan mass", spoiled.massAt(1), isNaN(spoiled.massAt(1)), spoiled.massAt(1) == spoiled.massAt(1));

// A null element fails at its first field, past the end and below zero
// the index fails, a fractional index names no element.
var holes:System = new System();
holes.bodies.push(new Body(0, 0, 1), null, new Body(2, 0, 1));
trace("null", outcome(function():* { return run(holes, 1); }));
trace("null read", outcome(function():* { return holes.massAt(1); }));
trace("past end", outcome(function():* { return holes.massAt(3); }));
trace("below zero", outcome(function():* { return holes.massAt(-1); }));
trace("fraction", outcome(function():* { return holes.massAtNumber(1.5); }));
trace("in range", outcome(function():* { return holes.massAtNumber(2); }));
trace("no vector", outcome(function():* { return total(null); }));
holes.bodies = null;
trace("no slot vector", outcome(function():* { return holes.massAt(0); }));
// An index that is no number names a property, found on the prototypes:
// none, then one that is no Body.
var named:System = new System();
named.bodies.push(new Body(0, 0, 1));
trace("named", outcome(function():* { return named.massAtNumber(NaN); }));
Object.prototype["NaN"] = 5;
trace("named on prototype", outcome(function():* { return named.massAtNumber(NaN); }));
