// ByteArray typed reads and writes in both byte orders, with the bytes they
// store; EOFError 2030 at the end leaves the position where it was.
import zarvel.utils.ByteArray;
import zarvel.utils.Endian;
import zarvel.errors.EOFError;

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

function writeAll(b:ByteArray):void {
    b.writeBoolean(true);
    b.writeBoolean(false);
    b.writeByte(-2);
    b.writeByte(0x1ff);
    b.writeShort(0x1234);
    b.writeShort(-2);
    b.writeInt(0x12345678);
    b.writeInt(-2);
    b.writeUnsignedInt(0xfedcba98);
    b.writeFloat(1.5);
    b.writeFloat(0.1);
    b.writeDouble(-2.25);
    b.writeDouble(1e300);
}

function readAll(b:ByteArray):void {
    b.position = 0;
    trace(b.readBoolean(), b.readBoolean(), b.readByte(), b.readUnsignedByte());
    trace(b.readShort(), b.readShort());
    trace(b.readInt(), b.readInt(), b.readUnsignedInt());
    trace(b.readFloat(), b.readFloat(), b.readDouble(), b.readDouble());
    trace(b.position, b.bytesAvailable);
}

var big:ByteArray = new ByteArray();
trace(big.endian, big.objectEncoding, big.length, big.position);
writeAll(big);
trace(hex(big));
readAll(big);

var little:ByteArray = new ByteArray();
little.endian = Endian.LITTLE_ENDIAN;
trace(little.endian);
writeAll(little);
trace(hex(little));
readAll(little);

// Signed and unsigned views of the same bits.
var u:ByteArray = new ByteArray();
u.writeShort(0xffff);
u.writeInt(-1);
u.position = 0;
trace(u.readUnsignedShort(), u.readUnsignedInt());
u.position = 0;
trace(u.readShort(), u.readInt());

// Too few bytes: EOFError 2030 and the position stays.
var e:ByteArray = new ByteArray();
e.writeByte(1); e.writeByte(2); e.writeByte(3);
e.position = 0;
try { e.readInt(); } catch (err:EOFError) { trace("EOFError", err.errorID, e.position); }
e.position = 2;
try { e.readShort(); } catch (err:EOFError) { trace("EOFError", err.errorID, e.position); }
e.position = 3;
try { e.readBoolean(); } catch (err:EOFError) { trace("EOFError", err.errorID, e.position); }
e.position = 100;
trace(e.bytesAvailable);
try { e.readDouble(); } catch (err:EOFError) { trace("EOFError", err.errorID, e.position); }
try { e.readUTF(); } catch (err:EOFError) { trace("EOFError", err.errorID, e.position); }
