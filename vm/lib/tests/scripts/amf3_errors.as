// AMF3 input that is broken or hostile: every case ends in its error, never
// in a crash or a large allocation. Counts larger than the bytes left are
// refused before anything is made for them.
import zarvel.utils.ByteArray;
import orvane.getQualifiedClassName;
import zarvel.utils.IExternalizable;
import zarvel.utils.IDataInput;
import zarvel.utils.IDataOutput;

function bytesOf(text:String):ByteArray {
    var b:ByteArray = new ByteArray();
    var parts:Array = text.length ? text.split(" ") : [];
    for (var i:int = 0; i < parts.length; i++)
        b.writeByte(parseInt(parts[i], 16));
    b.position = 0;
    return b;
}
function read(label:String, text:String):void {
    var b:ByteArray = bytesOf(text);
    try {
        var v:* = b.readObject();
        trace(label, "read", v, "position", b.position);
    } catch (e:Error) {
        trace(label, getQualifiedClassName(e), e.errorID, "position", b.position);
    }
}
function write(label:String, v:*, showLength:Boolean = true):void {
    var b:ByteArray = new ByteArray();
    try {
        b.writeObject(v);
        trace(label, "wrote", b.length);
    } catch (e:Error) {
        trace(label, getQualifiedClassName(e), e.errorID, showLength ? "length " + b.length : "");
    }
}

read("empty input", "");
var empty:ByteArray = new ByteArray();
try { empty.readObject(); } catch (e:Error) { trace("nothing left", e.errorID); }
read("marker 20", "14");
read("marker 22", "16");
read("marker 255", "ff");
read("after marker", "06");
read("short double", "05 3f f8");
read("short U29", "04 ff ff");
read("string past end", "06 09 61 62");
read("string reference out of range", "06 00");
read("string reference past the table", "09 05 01 06 03 61 06 02");
read("object reference out of range", "0a 00");
read("array reference out of range", "09 02");
read("traits reference out of range", "0a 05");
read("traits reference of a later record", "09 05 01 0a 0b 01 01 0a 05");
read("huge array count", "09 ff ff ff ff 01");
read("huge string", "06 ff ff ff ff");
read("huge byte array", "0c ff ff ff ff 00 00");
read("huge int vector", "0d ff ff ff ff 00 00 00 00 00");
read("int vector one element short", "0d 05 00 00 00 00 01 00 00 00");
read("huge double vector", "0f 41 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
read("huge object vector", "10 ff ff ff ff 00 01 00 00");
read("huge dictionary", "11 ff ff ff ff 00 00 00 00");
read("dictionary count past pairs", "11 05 00 06 03 61 01");
read("huge member count", "0a ff ff ff fb 01 01");
read("member count past names", "0a 43 01 03 61 01");
read("reserved vector marker", "13 01 00");
read("reserved vector reference", "13 00");
read("dictionary key null", "11 03 00 01 04 01");
read("dictionary key int", "11 03 00 04 01 04 01");
read("dictionary key undefined", "11 03 00 00 04 01");
read("externalizable without class", "0a 07 07 58 59 5a");
read("externalizable Object", "0a 07 01");
read("xml document past end", "07 09 3c 61");
read("date past end", "08 01 00 00");
read("date reference", "09 05 01 08 01 00 00 00 00 00 00 00 00 08 02");

// Deep nesting ends in the stack-overflow error, both ways.
var deep:ByteArray = new ByteArray();
for (var i:int = 0; i < 300000; i++) {
    deep.writeByte(0x09);
    deep.writeByte(0x03);
    deep.writeByte(0x01);
}
deep.writeByte(0x01);
deep.position = 0;
try { deep.readObject(); trace("deep read finished"); } catch (e:Error) { trace("deep read", e.errorID); }
var nested:Array = [];
var inner:Array = nested;
for (i = 0; i < 300000; i++) {
    var next:Array = [];
    inner.push(next);
    inner = next;
}
write("deep write", nested, false);
var objects:Object = {};
var at:Object = objects;
for (i = 0; i < 300000; i++) {
    at.child = {};
    at = at.child;
}
write("deep object write", objects, false);

// Values that cannot be written.
write("namespace", new Namespace("urn:x"));
class NoAlias implements IExternalizable {
    public function writeExternal(output:IDataOutput):void {}
    public function readExternal(input:IDataInput):void {}
}
write("externalizable without alias", new NoAlias());
write("externalizable without alias in an array", [1, new NoAlias()]);

// An object encoding this VM does not read or write.
var amf0:ByteArray = new ByteArray();
amf0.objectEncoding = 0;
try { amf0.writeObject(1); } catch (e:Error) { trace("write AMF0", e.errorID, e.message); }
try { amf0.readObject(); } catch (e:Error) { trace("read AMF0", e.errorID, e.message); }
try { amf0.objectEncoding = 1; } catch (e:Error) { trace("encoding 1", e.errorID, e.message); }
