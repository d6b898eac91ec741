// Script code that runs while writeObject and readObject work (getters,
// setters, constructors, writeExternal and readExternal, a dynamic property
// writer, a proxy's enumeration) and looks at the very ByteArray being
// written or read: it sees every byte written or read before it, and what
// it writes or moves there itself comes out in order. Errors raised midway
// leave the bytes and the position of everything before them.
import zarvel.utils.ByteArray;
import zarvel.utils.IExternalizable;
import zarvel.utils.IDataInput;
import zarvel.utils.IDataOutput;
import zarvel.utils.Proxy;
import zarvel.utils.zarvel_proxy;
import zarvel.net.ObjectEncoding;
import zarvel.net.IDynamicPropertyWriter;
import zarvel.net.IDynamicPropertyOutput;
import zarvel.net.registerClassAlias;
import orvane.getQualifiedClassName;

use namespace zarvel_proxy;

function hex(b:ByteArray, from:uint = 0):String {
    var s:String = "";
    for (var i:uint = from; i < b.length; i++) {
        var h:String = b[i].toString(16);
        s += (i > from ? " " : "") + (h.length < 2 ? "0" : "") + h;
    }
    return s;
}
function digest(b:ByteArray):String {
    var sum:uint = 0;
    for (var i:uint = 0; i < b.length; i++)
        sum = (sum * 31 + b[i]) >>> 0;
    return b.length + ":" + sum.toString(16);
}
function words(n:int, tag:String):Array {
    var a:Array = [];
    for (var i:int = 0; i < n; i++)
        a.push(tag + i + "\u00e9\u4e2d");
    return a;
}

var dest:ByteArray;

// ---- a getter sees the bytes before it ----
class Watched {
    public var before:String = "first";
    public function get seen():String {
        trace("  getter sees", dest.length, "position", dest.position);
        return "s" + dest.length;
    }
    public function set seen(v:String):void {
        trace("  setter sees position", dest.position, "of", dest.length, "value", v);
    }
    public var after:Array;
}
registerClassAlias("Watched", Watched);
dest = new ByteArray();
dest.writeByte(0xAA);
var w:Watched = new Watched();
w.after = words(3, "w");
dest.writeObject([words(2, "lead"), w, w]);
trace("watched", hex(dest));
dest.position = 1;
var back:Array = dest.readObject();
trace("read back", back[1].before, back[1].after.join(","), back[1] === back[2], "position", dest.position);

// ---- the same past many buffers' worth of bytes ----
dest = new ByteArray();
var big:Array = words(2000, "x");
big.splice(1000, 0, w);
dest.writeObject(big);
trace("long", digest(dest));
dest.position = 0;
var bigBack:Array = dest.readObject();
trace("long read", bigBack.length, bigBack[999], bigBack[1000].before, bigBack[2000], dest.position);

// ---- a getter that throws ----
class Throws {
    public var a:String = "kept";
    public function get b():String { throw new Error("no b"); }
    public function set b(v:String):void {}
}
registerClassAlias("Throws", Throws);
dest = new ByteArray();
try {
    dest.writeObject([1.5, "text", new Throws()]);
} catch (e:Error) {
    trace("getter threw", e.message, "written", hex(dest), "position", dest.position);
}

// ---- writeExternal and readExternal work beside the destination ----
class Ext implements IExternalizable {
    public var n:int = 7;
    public function writeExternal(output:IDataOutput):void {
        trace("  writeExternal sees", dest.length);
        output.writeInt(n);
        trace("  after writeInt", dest.length);
        output.writeObject({inner: "value"});
        trace("  after writeObject", dest.length);
        dest.writeByte(0x5A);
        trace("  after a direct write", dest.length);
    }
    public function readExternal(input:IDataInput):void {
        trace("  readExternal at", dest.position, "available", input.bytesAvailable);
        n = input.readInt();
        var inner:Object = input.readObject();
        trace("  read", n, inner.inner, "position", dest.position);
        trace("  direct byte", dest.readUnsignedByte().toString(16), "position", dest.position);
    }
}
registerClassAlias("Ext", Ext);
dest = new ByteArray();
var e1:Ext = new Ext();
dest.writeObject(["before", e1, "after", e1]);
trace("externalizable", hex(dest));
dest.position = 0;
var extBack:Array = dest.readObject();
trace("read back", extBack[0], extBack[1].n, extBack[2], extBack[1] === extBack[3], "position", dest.position);

// ---- a constructor that moves the position it reads from ----
class Mover {
    public var v:int;
    public function Mover() {
        trace("  constructor at", dest.position);
    }
}
registerClassAlias("Mover", Mover);
dest = new ByteArray();
var m:Mover = new Mover();
m.v = 3;
dest.writeObject(["m", m]);
trace("mover", hex(dest));
dest.position = 0;
var moved:Array = dest.readObject();
trace("read back", moved[0], moved[1].v, "position", dest.position);

// ---- a reader that runs out midway ----
dest = new ByteArray();
dest.writeObject(["abc", 1.25, {k: "v"}]);
var whole:uint = dest.length;
dest.length = whole - 3;
dest.position = 0;
try {
    dest.readObject();
} catch (e:Error) {
    trace("cut input", getQualifiedClassName(e), e.errorID, "position", dest.position, "of", dest.length);
}

// ---- a dynamic property writer ----
class Counting implements IDynamicPropertyWriter {
    public function writeDynamicProperties(obj:Object, output:IDynamicPropertyOutput):void {
        trace("  dynamic writer sees", dest.length);
        output.writeDynamicProperty("only", obj.only);
        trace("  after one", dest.length);
    }
}
ObjectEncoding.dynamicPropertyWriter = new Counting();
dest = new ByteArray();
dest.writeObject(["x", {only: "one", other: 2}]);
trace("dynamic", hex(dest));
ObjectEncoding.dynamicPropertyWriter = null;

// ---- a proxy enumerated by script code ----
dynamic class Enumerated extends Proxy {
    override zarvel_proxy function nextNameIndex(index:int):int {
        trace("  nextNameIndex", index, "sees", dest.length);
        return index < 2 ? index + 1 : 0;
    }
    override zarvel_proxy function nextName(index:int):String { return "p" + index; }
    override zarvel_proxy function nextValue(index:int):* { return index * 10; }
}
dest = new ByteArray();
dest.writeObject(["y", new Enumerated()]);
trace("proxy", hex(dest));

// ---- a ByteArray written into itself ----
dest = new ByteArray();
dest.writeByte(1);
dest.writeByte(2);
dest.writeObject([dest, "z"]);
trace("itself", hex(dest));

// ---- values dropped by script code before their turn ----
// The getter empties the array whose values wait to be written, and an
// object not yet reached, and allocates enough for collections and reaps
// to run: the array's values, taken before it ran, are written all the
// same; the object is written as it is when its turn comes.
var waiting:Array;
var waitingObject:Object;
class Dropper {
    public function get x():int {
        for (var k:int = 0; k < waiting.length; k++)
            waiting[k] = null;
        waiting.length = 0;
        for (var key:String in waitingObject)
            delete waitingObject[key];
        var junk:Array = [];
        for (var j:int = 0; j < 200000; j++)
            junk.push({n: j, s: "junk " + j});
        junk = null;
        for (j = 0; j < 200000; j++)
            new Object();
        return 7;
    }
    public function set x(v:int):void {}
}
registerClassAlias("Dropper", Dropper);
waiting = [new Dropper()];
for (var d:int = 0; d < 300; d++)
    waiting.push({dropped: "value " + d, list: [d, "item " + d]});
waitingObject = {only: {inner: "dropped member"}};
waiting.push(waitingObject);
dest = new ByteArray();
dest.writeObject(waiting);
dest.position = 0;
var afterDrop:Array = dest.readObject();
var dropSum:int = 0;
for (d = 1; d <= 300; d++)
    dropSum += afterDrop[d].list[0] + int(afterDrop[d].dropped.substr(6)) + afterDrop[d].list[1].length;
trace("dropped values", afterDrop.length, afterDrop[0].x, dropSum, afterDrop[150].dropped, "only" in afterDrop[301]);
