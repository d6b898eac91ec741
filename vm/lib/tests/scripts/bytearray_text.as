// Base64 and hex text of byte arrays (RFC 4648 vectors, URL-safe input,
// padding rules, refused text) and the compression members' errors and
// positions.
import zarvel.utils.ByteArray;
import zarvel.utils.CompressionAlgorithm;
import orvane.getQualifiedClassName;

function errorText(f:Function):String {
    try { f(); } catch (e:Error) { return getQualifiedClassName(e) + " " + e.errorID; }
    return "no error";
}
function fromText(s:String):ByteArray {
    var b:ByteArray = new ByteArray();
    b.writeUTFBytes(s);
    return b;
}

// RFC 4648 section 10.
trace("[" + fromText("").toBase64() + "]", fromText("f").toBase64(), fromText("fo").toBase64(),
      fromText("foo").toBase64(), fromText("foob").toBase64(), fromText("fooba").toBase64(),
      fromText("foobar").toBase64());
trace(fromText("foobar").toHexString(), ByteArray.createFromHexString("0aFF").toHexString());

function decoded(text:String):String {
    var b:ByteArray = new ByteArray();
    var n:uint = b.writeBase64(text);
    return n + ":" + b.toHexString();
}
trace(decoded("TWE"), decoded("TWE="), decoded("TQ=="), decoded("TQ"), decoded("-_8"), decoded("+/8="), decoded(""));
trace(errorText(function():void { decoded("TW=E"); }));
trace(errorText(function():void { decoded("TWFuT"); }));
trace(errorText(function():void { decoded("T==="); }));
trace(errorText(function():void { decoded("TQ=="+"TQ=="); }));
trace(errorText(function():void { decoded("TQ="); }));
trace(errorText(function():void { decoded("TW E"); }));
trace(errorText(function():void { decoded("TWE\u00e9"); }));
trace(errorText(function():void { new ByteArray().writeBase64(null); }));
trace(errorText(function():void { new ByteArray().writeHexString("abc"); }));
trace(errorText(function():void { new ByteArray().writeHexString("0g"); }));
trace(errorText(function():void { new ByteArray().writeHexString(null); }));

// Decoded bytes go to the position; a refused text writes nothing.
var at:ByteArray = ByteArray.createFromHexString("01020304");
trace(at.position);
at.position = 2;
trace(at.writeHexString("aabbcc"), at.toHexString(), at.position);
try { at.writeBase64("A"); } catch (e:Error) {}
trace(at.toHexString(), at.position);
var b64:ByteArray = ByteArray.createFromBase64("AAEC");
trace(b64.toHexString(), b64.position);

// Compression: positions, empty arrays, names.
var z:ByteArray = fromText("hello hello hello hello");
z.position = 3;
z.compress();
trace(z.position == z.length, z.length < 23);
z.uncompress();
trace(z.toString(), z.position);
var same1:ByteArray = fromText("abcabcabc");
var same2:ByteArray = fromText("abcabcabc");
same1.compress();
same2.compress(CompressionAlgorithm.ZLIB);
trace(same1.toHexString() == same2.toHexString());
same1.uncompress();
same1.deflate();
same2.uncompress();
same2.compress("deflate");
trace(same1.toHexString() == same2.toHexString());
same1.inflate();
trace(same1.toString());
var empty:ByteArray = new ByteArray();
empty.compress();
empty.uncompress("lzma");
trace(empty.length);
trace(errorText(function():void { fromText("x").compress("LZMA"); }));
trace(errorText(function():void { fromText("x").uncompress(null); }));
var notZlib:ByteArray = fromText("not a zlib stream");
notZlib.position = 4;
trace(errorText(function():void { notZlib.uncompress(); }), notZlib.toString(), notZlib.position);
var twelve:ByteArray = ByteArray.createFromHexString("5d0000100003000000000000");
twelve.uncompress("lzma");
trace(twelve.toHexString(), twelve.position);
var zeros:ByteArray = new ByteArray();
zeros.length = 1000;
zeros.compress(CompressionAlgorithm.LZMA);
var header:ByteArray = new ByteArray();
header.writeBytes(zeros, 5, 8);
trace(header.toHexString(), zeros.position == zeros.length);
zeros.uncompress("lzma");
var allZero:Boolean = true;
for (var i:int = 0; i < 1000; i++) if (zeros[i] != 0) allZero = false;
trace(zeros.length, allZero, zeros.position);
// An unknown size in the classic header, a size past 32 bits.
var unknown:ByteArray = ByteArray.createFromHexString("5d00001000ffffffffffffffff00");
trace(errorText(function():void { unknown.uncompress("lzma"); }), unknown.length);
var huge:ByteArray = ByteArray.createFromHexString("5d000010000000000001000000ff");
trace(errorText(function():void { huge.uncompress("lzma"); }), huge.length);
