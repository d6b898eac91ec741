// Typed fields of classes read and written through typed references: slots
// of every width in declaration order mixed, a chain of subclasses that add
// their own, a dynamic class, a class whose base is a dynamic class, and a
// subclass instance reached through a base-typed reference.
class Mixed {
    public var count:int = -3;
    public var ratio:Number = 0.5;
    public var label:String = "m";
    public var on:Boolean = true;
    public var mask:uint = 4000000000;
    public var other:Object = null;
    public var scale:Number = 2.25;
    public var small:int;
}
class Deeper extends Mixed {
    public var extra:Number = 1.5;
    public var tag:int = 7;
    public var flag:Boolean;
}
class Deepest extends Deeper {
    public var last:uint = 9;
    public var more:Number = -0.0;
}
dynamic class Loose {
    public var weight:Number = 3;
    public var units:int = 2;
}
class OnLoose extends Loose {
    public var density:Number = 0.25;
    public var parts:int = 5;
}
class Empty {}
class AfterEmpty extends Empty {
    public var value:Number = 11;
    public var index:int = 12;
}

function bump(m:Mixed, times:int):Number {
    for (var i:int = 0; i < times; i++) {
        m.count += 2;
        m.ratio = m.ratio * 1.5 + m.scale;
        m.mask += 1;
        m.on = !m.on;
        m.small -= m.count;
    }
    return m.ratio + m.count + m.mask + m.small;
}
function describe(m:Mixed):String {
    return m.count + " " + m.ratio + " " + m.label + " " + m.on + " " + m.mask + " " + m.other + " " + m.scale + " " +
        m.small;
}
function deeper(d:Deeper):String {
    d.extra *= d.tag;
    d.tag += int(d.extra);
    d.flag = d.tag > 10;
    return d.extra + " " + d.tag + " " + d.flag + " " + d.count;
}

var m:Mixed = new Mixed();
trace(bump(m, 3), describe(m));
var d:Deeper = new Deeper();
trace(bump(d, 2), deeper(d), describe(d));
var e:Deepest = new Deepest();
e.last += 4294967290;
e.more = e.more * -1 + e.extra;
trace(bump(e, 1), deeper(e), e.last, e.more, describe(e));
// A Mixed reference to the deepest class: the same fields.
var asBase:Mixed = e;
asBase.ratio = 100;
trace(e.ratio, asBase.count == e.count);

var loose:Loose = new Loose();
loose.weight *= loose.units;
loose["note"] = "kept";
trace(loose.weight, loose.units, loose["note"]);
var on:OnLoose = new OnLoose();
on.density += on.weight * on.parts;
on.parts -= on.units;
trace(on.density, on.parts, on.weight);
var after:AfterEmpty = new AfterEmpty();
after.value /= after.index;
after.index <<= 3;
trace(after.value, after.index);
