// Plain objects and instances of a dynamic class enumerate their dynamic
// properties alike: JSON.stringify and the AMF3 writer give both the same
// text and the same members, also when a replacer or toJSON changes the
// object while it is being written.
import zarvel.utils.ByteArray;

dynamic class Bag {}

function fill(o:Object):void {
    o.b = 2; o.a = 1; o[3] = "three"; o.c = {d: 4}; o[1] = "one"; o.e = [5, 6];
    delete o.a;
    o.f = "eff"; o.h = 8;
}

function keysOf(o:Object):String {
    var keys:Array = [];
    for (var k:String in o) keys.push(k);
    return keys.join(",");
}

var plain:Object = {};
fill(plain);
var bag:Bag = new Bag();
fill(bag);
trace(JSON.stringify(plain));
trace(JSON.stringify(plain) == JSON.stringify(bag));

// A replacer that removes a later key and adds one while its object is
// being written, and one that removes the key being written.
function mutating(target:Object):Function {
    return function (k:String, v:*):* {
        if (k == "b") { delete target.f; target.g = "gee"; }
        if (k == "h") { delete target.h; target.i = "eye"; }
        return v;
    };
}
var p2:Object = {};
fill(p2);
var b2:Bag = new Bag();
fill(b2);
var s1:String = JSON.stringify(p2, mutating(p2));
var s2:String = JSON.stringify(b2, mutating(b2));
trace(s1);
trace(s1 == s2);
trace(keysOf(p2) + " / " + keysOf(b2));

// toJSON of a member value that empties its holder part way.
var p3:Object = {};
fill(p3);
p3.c = {toJSON: function (k:String):* { delete p3.e; delete p3.f; p3.z = 26; return "cee"; }};
var b3:Bag = new Bag();
fill(b3);
b3.c = {toJSON: function (k:String):* { delete b3.e; delete b3.f; b3.z = 26; return "cee"; }};
var s3:String = JSON.stringify(p3);
trace(s3);
trace(s3 == JSON.stringify(b3));

// The AMF3 round trip keeps the members and their order.
var bytes:ByteArray = new ByteArray();
bytes.writeObject(plain);
bytes.position = 0;
var back:Object = bytes.readObject();
trace(JSON.stringify(back));
trace(keysOf(back));
var nested:ByteArray = new ByteArray();
nested.writeObject({list: [plain, {x: plain}], n: 1});
nested.position = 0;
trace(JSON.stringify(nested.readObject()));
