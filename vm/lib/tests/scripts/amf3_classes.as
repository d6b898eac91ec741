// Class aliases, classes that write and read themselves, the views the
// coder hands them, and dynamic members written by a dynamicPropertyWriter.
import zarvel.utils.ByteArray;
import zarvel.utils.Endian;
import zarvel.utils.IExternalizable;
import zarvel.utils.IDataInput;
import zarvel.utils.IDataOutput;
import zarvel.utils.ObjectInput;
import zarvel.utils.ObjectOutput;
import zarvel.net.ObjectEncoding;
import zarvel.net.IDynamicPropertyWriter;
import zarvel.net.IDynamicPropertyOutput;
import zarvel.net.registerClassAlias;
import zarvel.net.getClassByAlias;
import orvane.getQualifiedClassName;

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
function roundTrip(v:*):* {
    var b:ByteArray = new ByteArray();
    b.writeObject(v);
    b.position = 0;
    return b.readObject();
}
function error(f:Function):String {
    try {
        f();
    } catch (e:Error) {
        return getQualifiedClassName(e) + " " + e.errorID;
    }
    return "no error";
}

trace("ObjectEncoding", ObjectEncoding.AMF0, ObjectEncoding.AMF3, ObjectEncoding.DEFAULT);

// ---- aliases ----
class A { public var v:int = 1; }
class B { public var w:int = 2; }
trace("unregistered", error(function():void { getClassByAlias("nothing"); }));
trace("empty", error(function():void { getClassByAlias(""); }));
trace("null", error(function():void { getClassByAlias(null); }));
trace("register null class", error(function():void { registerClassAlias("x", null); }));
trace("register null alias", error(function():void { registerClassAlias(null, A); }));
trace("register empty alias", error(function():void { registerClassAlias("", A); }));
registerClassAlias("a", A);
trace("a is A", getClassByAlias("a") == A, enc(new A()));
registerClassAlias("a", B);
trace("a is B", getClassByAlias("a") == B);
trace("A without alias", enc(new A()));
registerClassAlias("b1", B);
registerClassAlias("b2", B);
trace("B under its later alias", enc(new B()), getClassByAlias("a") == B, getClassByAlias("b1") == B);
var read:* = roundTrip(new B());
trace("read back", read is B, read.w);
var plain:* = roundTrip(new A());
trace("unaliased class read", getQualifiedClassName(plain), plain.v);
var unknown:ByteArray = new ByteArray();
for each (var byte:int in [0x0a, 0x1b, 0x07, 0x5a, 0x5a, 0x5a, 0x03, 0x6b, 0x04, 0x05, 0x03, 0x64, 0x04, 0x06, 0x01])
    unknown.writeByte(byte);
unknown.position = 0;
var fromUnknown:* = unknown.readObject();
trace("unknown alias", getQualifiedClassName(fromUnknown), fromUnknown.k, fromUnknown.d);

// ---- a read-only member is logged and skipped ----
class Fixed {
    public var a:int;
    public var b:int;
    public function get c():int { return 3; }
    public function set c(v:int):void { throw new Error("c cannot change"); }
}
registerClassAlias("Fixed", Fixed);
var f:Fixed = new Fixed();
f.a = 10;
f.b = 20;
var fixedBack:Fixed = roundTrip(f);
trace("other members set", fixedBack.a, fixedBack.b);

// ---- externalizable ----
var kept:ObjectOutput;
var keptInput:ObjectInput;
class Ext implements IExternalizable {
    public var n:int;
    public var s:String;
    public var shared:Object;
    public function writeExternal(output:IDataOutput):void {
        kept = output as ObjectOutput;
        output.writeInt(n);
        output.writeUTF(s);
        output.writeObject(shared);
        output.writeObject(shared);
        output.endian = Endian.LITTLE_ENDIAN;
        output.writeInt(1);
        output.objectEncoding = 0;
        trace("  objectEncoding in writeExternal", output.objectEncoding, output.endian);
        output.writeObject(0.5);
    }
    public function readExternal(input:IDataInput):void {
        keptInput = input as ObjectInput;
        n = input.readInt();
        s = input.readUTF();
        shared = input.readObject();
        var again:Object = input.readObject();
        trace("  same object", shared === again, "available", input.bytesAvailable);
        input.endian = Endian.LITTLE_ENDIAN;
        trace("  little-endian int", input.readInt(), "double", input.readObject());
    }
}
registerClassAlias("Ext", Ext);
var ext:Ext = new Ext();
ext.n = 258;
ext.s = "hi";
var sharedObject:Object = {q: 1};
ext.shared = sharedObject;
trace("externalizable", enc([sharedObject, ext]));
var extBack:Array = roundTrip([sharedObject, ext]);
trace("read back", extBack[1].n, extBack[1].s, extBack[1].shared === extBack[0]);
trace("kept output", error(function():void { kept.writeInt(1); }));
trace("kept input", error(function():void { keptInput.readInt(); }));
trace("kept output encoding", error(function():void { kept.objectEncoding; }));
class Checks implements IExternalizable {
    public function writeExternal(output:IDataOutput):void {
        trace("  endian case", error(function():void { output.endian = "LITTLEENDIAN"; }));
        trace("  endian null", error(function():void { output.endian = null; }));
        trace("  encoding 2", error(function():void { output.objectEncoding = 2; }));
        trace("  null bytes", error(function():void { output.writeBytes(null); }));
        trace("  null value", error(function():void { output.writeUTF(null); }));
        var b:ByteArray = new ByteArray();
        b.writeByte(7); b.writeByte(8); b.writeByte(9);
        output.writeBytes(b, 1);
        output.writeBytes(b, 0, 1);
        trace("  past the end", error(function():void { output.writeBytes(b, 2, 5); }));
    }
    public function readExternal(input:IDataInput):void {
        var b:ByteArray = new ByteArray();
        input.readBytes(b, 0, 1);
        input.readBytes(b, 1);
        trace("  read bytes", hex(b));
    }
}
registerClassAlias("Checks", Checks);
trace("checks", enc(new Checks()));
roundTrip(new Checks());

// ---- dynamicPropertyWriter ----
class Upper implements IDynamicPropertyWriter {
    public function writeDynamicProperties(obj:Object, output:IDynamicPropertyOutput):void {
        var names:Array = [];
        for (var k:String in obj)
            names.push(k);
        names.sort();
        for each (var name:String in names)
            output.writeDynamicProperty(name.toUpperCase(), obj[name]);
        keptDynamic = output;
    }
}
var keptDynamic:IDynamicPropertyOutput;
ObjectEncoding.dynamicPropertyWriter = new Upper();
trace("dynamicPropertyWriter", enc({b: 2, a: 1}));
var upper:* = roundTrip({x: "y"});
trace("read back", upper.X);
keptDynamic.writeDynamicProperty("late", 1);
trace("kept dynamic output ignored");
ObjectEncoding.dynamicPropertyWriter = null;
trace("without writer", enc({a: 1}));
