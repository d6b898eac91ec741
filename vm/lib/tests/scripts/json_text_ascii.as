// JSON.stringify's text is marked as plain ASCII only when it is: a single
// "é" anywhere in texts of many lengths makes its UTF-8 form one byte longer
// than its length, and the UTF-8 form holds the two bytes C3 A9 there.
import zarvel.utils.ByteArray;

var wrong:int = 0;
var checked:int = 0;
for (var size:int = 0; size < 90; size++) {
    for (var at:int = 0; at <= size; at++) {
        var s:String = "";
        for (var k:int = 0; k < size; k++)
            s += k == at ? "\u00e9" : String.fromCharCode(97 + k % 26);
        if (at == size)
            s += "\u00e9";
        var text:String = JSON.stringify(s);
        var b:ByteArray = new ByteArray();
        b.writeUTFBytes(text);
        var i:int = text.indexOf("\u00e9");
        var ok:Boolean = b.length == text.length + 1 && b[i] == 0xC3 && b[i + 1] == 0xA9;
        var plain:String = JSON.stringify(s.split("\u00e9").join("e"));
        var p:ByteArray = new ByteArray();
        p.writeUTFBytes(plain);
        ok = ok && p.length == plain.length;
        if (!ok) {
            wrong++;
            trace("wrong at", size, at, b.length, text.length);
        }
        checked++;
    }
}
trace("checked", checked, "wrong", wrong);
