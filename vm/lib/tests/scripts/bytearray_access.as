// ByteArray positions, lengths, indexed access, strings, byte copies and the
// settings a new array starts with.
import zarvel.utils.ByteArray;
import zarvel.errors.EOFError;
import zarvel.utils.IDataInput;
import zarvel.utils.IDataInput2;
import zarvel.utils.IDataOutput;
import zarvel.utils.IDataOutput2;
import zarvel.utils.ObjectInput;

function digit(n:uint):String {
    if (n < 10) return "" + n;
    if (n == 10) return "a";
    if (n == 11) return "b";
    if (n == 12) return "c";
    if (n == 13) return "d";
    if (n == 14) return "e";
    return "f";
}
function hex(b:ByteArray):String {
    var s:String = "";
    for (var i:uint = 0; i < b.length; i++)
        s += digit(b[i] >> 4) + digit(b[i] & 15);
    return s;
}
// The bytes of a hex text, read from the start.
function bytes(text:String):ByteArray {
    var b:ByteArray = ByteArray.createFromHexString(text);
    b.position = 0;
    return b;
}
function errorText(f:Function):String {
    try { f(); } catch (e:Error) { return getQualifiedClassName(e) + " " + e.errorID; }
    return "no error";
}
import orvane.getQualifiedClassName;
import orvane.describeType;

// A position past the end: a write fills the gap with zeros.
var a:ByteArray = new ByteArray();
a.position = 10;
trace(a.bytesAvailable, a.length);
a.writeByte(1);
trace(a.length, a.position, a[0], a[9], a[10]);
// Shrinking moves the position; growing again keeps the old bytes.
a.length = 4;
trace(a.length, a.position);
a[3] = 7;
a.length = 11;
trace(a[3], a[10]);

// Indexed access.
var x:ByteArray = new ByteArray();
x[5] = 300;
trace(x.length, x[5], x[6], x[0], x.position);
x[1] = -1;
trace(x[1], 5 in x, 6 in x, x["5"]);
x["2"] = 65;
trace(x[2]);

// Strings: UTF with its length, UTF bytes, byte-order marks, zero bytes.
var s:ByteArray = new ByteArray();
s.writeUTF("h\u00e9llo");
trace(hex(s), s.length);
s.position = 0;
trace(s.readUTF(), s.position);
s.clear();
s.writeUTFBytes("\u20ac!");
trace(hex(s));
trace("[" + bytes("efbbbf").readUTFBytes(3) + "]", bytes("610062").readUTFBytes(3));
var z:ByteArray = bytes("610062");
z.readUTFBytes(3);
trace(z.position);
trace(errorText(function():void { bytes("03").readUTF(); }));
var shortUtf:ByteArray = bytes("000561");
trace(errorText(function():void { shortUtf.readUTF(); }), shortUtf.position);

// writeUTF: 65535 bytes fit, 65536 do not.
var t:String = "";
var piece:String = "a";
for (var bit:int = 0; bit < 16; bit++) {
    t += piece;
    piece += piece;
}
var w:ByteArray = new ByteArray();
w.writeUTF(t);
trace(w.length);
trace(errorText(function():void { w.writeUTF(t + "x"); }), w.length);
trace(errorText(function():void { w.writeUTF(null); }));

// toString: marks for UTF-16 either way and UTF-8.
trace(bytes("efbbbf41").toString(), bytes("feff0041").toString(),
      bytes("fffe4100").toString(), bytes("68c3a9").toString());
var marks:ByteArray = new ByteArray();
marks.writeUTFBytes(bytes("fffe").toString());
trace(hex(marks));

// Settings.
trace(errorText(function():void { new ByteArray().endian = "LittleEndian"; }));
trace(errorText(function():void { new ByteArray().endian = null; }));
trace(errorText(function():void { new ByteArray().objectEncoding = 1; }));
var enc:ByteArray = new ByteArray();
enc.objectEncoding = 0;
trace(enc.objectEncoding);
ByteArray.defaultObjectEncoding = 0;
var d0:ByteArray = new ByteArray();
ByteArray.defaultObjectEncoding = 3;
trace(d0.objectEncoding, new ByteArray().objectEncoding, ByteArray.defaultObjectEncoding);

// readBytes and writeBytes.
var src:ByteArray = bytes("0102030405");
var dst:ByteArray = new ByteArray();
src.position = 1;
src.readBytes(dst, 2, 2);
trace(hex(dst), src.position, dst.position);
src.readBytes(dst);
trace(hex(dst), src.position);
src.position = 5;
var keep:ByteArray = bytes("090909");
src.readBytes(keep, 1, 0);
trace(hex(keep));
trace(errorText(function():void { src.position = 4; src.readBytes(keep, 0, 2); }), src.position);
trace(errorText(function():void { src.readBytes(null); }));
var out:ByteArray = new ByteArray();
out.writeBytes(bytes("01020304"), 1);
out.writeBytes(bytes("01020304"), 0, 1);
trace(hex(out));
// Through ByteArray, length 0 with an offset past the end is refused too.
trace(errorText(function():void { out.writeBytes(bytes("0102"), 5, 0); }));
trace(errorText(function():void { out.writeBytes(bytes("0102"), 5, 1); }));
trace(errorText(function():void { out.writeBytes(bytes("0102"), 1, 2); }), hex(out));
// Copying an array into itself.
var self:ByteArray = bytes("010203");
self.position = 3;
self.writeBytes(self);
trace(hex(self));

// clear and the atomics.
var c:ByteArray = bytes("0102030405060708");
c.position = 4;
c.clear();
trace(c.length, c.position);
var at:ByteArray = bytes("0100000000000000");
trace(at.atomicCompareAndSwapIntAt(0, 1, 9), at[0]);
trace(at.atomicCompareAndSwapIntAt(4, 1, 9), at[4]);
trace(errorText(function():void { at.atomicCompareAndSwapIntAt(2, 0, 1); }));
trace(errorText(function():void { at.atomicCompareAndSwapIntAt(-4, 0, 1); }));
trace(errorText(function():void { at.atomicCompareAndSwapIntAt(8, 0, 1); }));
trace(at.atomicCompareAndSwapLength(8, 2), at.length);
trace(at.atomicCompareAndSwapLength(8, 20), at.length);

// Random bytes fill the array without moving it.
var r:ByteArray = new ByteArray();
r.length = 64;
r.position = 3;
r.writeRandomBytes();
var zeros:int = 0;
for (var i:int = 0; i < 64; i++) if (r[i] == 0) zeros++;
trace(r.length, r.position, zeros < 8);

// ByteArray is a data input and output of both generations; the stream
// views are of the first only.
function firstByte(input:IDataInput2):int { return input.readByte(); }
var streams:ByteArray = bytes("7f01");
trace(streams is IDataInput2, streams is IDataOutput2, streams is IDataInput, streams is IDataOutput);
trace(firstByte(streams), IDataOutput2(streams) == streams);
trace(new ObjectInput() is IDataInput, new ObjectInput() is IDataInput2);
var described:XML = describeType(streams);
trace(described.implementsInterface.@type.toXMLString().split("\n").sort().join(" "));
trace(errorText(function():void { firstByte(IDataInput2(new ObjectInput())); }));
