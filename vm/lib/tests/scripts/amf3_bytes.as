// AMF3 bytes of every marker, written and read back. The expected bytes
// are worked out by hand from the format: markers, U29 groups, the string,
// object and traits tables, inline and referenced headers.
import zarvel.utils.ByteArray;
import zarvel.utils.Dictionary;
import zarvel.net.registerClassAlias;

function hex(b:ByteArray):String {
    var s:String = "";
    for (var i:uint = 0; i < b.length; i++) {
        var h:String = b[i].toString(16);
        s += (i ? " " : "") + (h.length < 2 ? "0" : "") + h;
    }
    return s;
}
function enc(v:*):String {
    var b:ByteArray = new ByteArray();
    b.writeObject(v);
    return hex(b);
}
function bytesOf(text:String):ByteArray {
    var b:ByteArray = new ByteArray();
    var parts:Array = text.split(" ");
    for (var i:int = 0; i < parts.length; i++)
        b.writeByte(parseInt(parts[i], 16));
    b.position = 0;
    return b;
}
function dec(text:String):* {
    return bytesOf(text).readObject();
}
// Writes v, reads it back, writes the copy: both byte runs must agree.
function again(v:*):* {
    var b:ByteArray = new ByteArray();
    b.writeObject(v);
    b.position = 0;
    var copy:* = b.readObject();
    var first:String = hex(b);
    var second:String = enc(copy);
    if (first != second)
        trace("round trip differs:", first, "/", second);
    return copy;
}

// ---- scalars ----
trace("undefined", enc(undefined), "null", enc(null), "false", enc(false), "true", enc(true));
trace("function", enc(function():void {}), "method", enc(trace));
var ints:Array = [0, 1, 127, 128, 16383, 16384, 2097151, 2097152, 268435455, 268435456,
                  -1, -268435456, -268435457, 2147483647, -2147483648];
for each (var n:* in ints)
    trace("int", n, enc(n), dec(enc(n)) === n);
var doubles:Array = [1.5, -0.25, Number.MAX_VALUE, Number.MIN_VALUE, 1e300, -Infinity];
for each (var d:Number in doubles)
    trace("double", d, enc(d), dec(enc(d)) === d);
trace("NaN", enc(NaN), isNaN(dec(enc(NaN))));
trace("-0", enc(-0), 1 / dec(enc(-0)));
trace("float", enc(float(1.5)), dec(enc(float(1.5))));
trace("whole double read as int", dec("05 40 08 00 00 00 00 00 00") === 3);

// ---- strings ----
trace("empty twice", enc(["", ""]));
trace("equal strings", enc(["ab", "ab", "ab"]));
trace("unicode", enc("\u00e9\u4e2d"), dec(enc("\u00e9\u4e2d")) == "\u00e9\u4e2d");
trace("supplementary", enc("\ud83d\ude00"), dec(enc("\ud83d\ude00")) == "\ud83d\ude00");
var long:String = "";
for (var i:int = 0; i < 200; i++) long += "x";
trace("length 200 header", enc(long).substr(0, 8));
trace("lenient UTF-8", escape(dec("06 05 c3 28")));

// ---- objects ----
trace("{}", enc({}));
var self:Object = {};
self.self = self;
trace("self reference", enc(self));
var back:Object = again(self);
trace("read back", back.self === back);
var shared:Object = {k: 1};
trace("shared", enc([shared, shared]));
var arr:Array = [1, 2];
arr.a = 3;
trace("array with member", enc(arr));
var copy:Array = dec(enc(arr));
trace("read back", copy.length, copy[0], copy[1], copy.a);
var holes:Array = [1];
holes[2] = 3;
trace("holes", enc(holes));
copy = dec(enc(holes));
trace("read back", copy.length, copy[0], copy[1], copy[2]);
trace("function element", enc([1, trace, 2]));
trace("function member", enc({f: trace}));

// ---- dates, byte arrays ----
trace("date", enc(new Date(0)), enc(new Date(1.5e12)));
trace("date back", dec(enc(new Date(1.5e12))).time);
trace("date past range", dec("08 01 43 3f f9 73 cc d1 80 00").time);
var ba:ByteArray = new ByteArray();
ba.writeByte(1); ba.writeByte(2); ba.writeByte(3);
ba.position = 2;
trace("bytes", enc(ba));
var baBack:ByteArray = dec(enc(ba));
trace("bytes back", baBack.length, baBack[0], baBack[2], baBack.position);
trace("two dates", enc([new Date(0), new Date(0)]));

// ---- vectors ----
var vi:Vector.<int> = new <int>[1, -1];
trace("Vector.<int>", enc(vi));
var vu:Vector.<uint> = new Vector.<uint>(1, true);
vu[0] = 4294967295;
trace("Vector.<uint> fixed", enc(vu));
var vd:Vector.<Number> = new <Number>[0.5];
trace("Vector.<Number>", enc(vd));
var vf:Vector.<float> = new <float>[float(2)];
trace("Vector.<float>", enc(vf));
var vany:Vector.<*> = new <*>["a", 1];
trace("Vector.<*>", enc(vany));
var vanyBack:* = again(vany);
trace("back", vanyBack is Vector.<*>, vanyBack.length, vanyBack[0], vanyBack[1]);
class Point { public var x:int; public var y:int; }
var vp:Vector.<Point> = new Vector.<Point>();
vp.push(new Point());
trace("Vector.<Point> no alias", enc(vp));
trace("back", dec(enc(vp)) is Vector.<Object>);
var viBack:Vector.<int> = dec(enc(vi));
var vuBack:Vector.<uint> = dec(enc(vu));
var vdBack:Vector.<Number> = dec(enc(vd));
var vfBack:Vector.<float> = dec(enc(vf));
trace("typed back", viBack, vuBack, vuBack.fixed, vdBack, vfBack);

// ---- dictionaries ----
var dict:Dictionary = new Dictionary();
dict[7] = "seven";
trace("Dictionary", enc(dict));
var keyObject:Object = {};
var weak:Dictionary = new Dictionary(true);
weak[keyObject] = 1;
trace("weak Dictionary", enc(weak));
var dictBack:Dictionary = again(dict);
trace("back", dictBack["7"]);
var objectKeys:Dictionary = dec("11 05 00 0a 0b 01 01 04 01 0a 00 04 02");
var keyValues:Array = [];
for (var key:* in objectKeys)
    keyValues.push(typeof key + " " + objectKeys[key]);
keyValues.sort();
trace("object keys", keyValues);

// ---- classes ----
class Pair {
    public var first:*;
    public var second:*;
    public const fixed:int = 1;
    [Transient] public var scratch:int = 5;
    private var hidden:int = 6;
    public function get readOnly():int { return 7; }
    public function get both():int { return 8; }
    public function set both(v:int):void {}
}
registerClassAlias("Pair", Pair);
var p:Pair = new Pair();
p.first = 1;
p.second = "two";
trace("sealed", enc(p));
trace("two of a class", enc([p, new Pair()]));
var pBack:Pair = again(p) as Pair;
trace("back", pBack.first, pBack.second, pBack.scratch);
dynamic class Bag { public var n:int = 1; }
registerClassAlias("Bag", Bag);
var bag:Bag = new Bag();
bag.extra = "e";
trace("dynamic", enc(bag));
var bagBack:Bag = again(bag) as Bag;
trace("back", bagBack.n, bagBack.extra);

// ---- XML ----
var xml:XML = new XML("<a>b</a>");
trace("xml", enc(xml), "twice", enc([xml, xml]));
var xmlBack:* = again(xml);
trace("xml back", xmlBack is XML, xmlBack.toXMLString());
var legacy:* = dec("07 11 3c 62 3e 63 3c 2f 62 3e");
trace("xml document", legacy is XML, legacy.toXMLString());
var list:XMLList = new XML("<r><i/><i/></r>").i;
trace("xml list", enc(list).substr(0, 8));
