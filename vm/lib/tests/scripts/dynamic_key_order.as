// The order in which for-in and JSON.stringify visit an object's dynamic
// properties, on objects made every common way: parsed, assigned one by one,
// with deletes and re-adds, with keys hidden from enumeration, with keys
// added while an enumeration runs, and on objects of a dynamic class and an
// Array. The order follows the entries of each object's table, so it depends
// on the keys, the order they came in and the sizes the table went through;
// the expected output pins it.
var seed:int = 4321;
function nextRandom():int {
    seed = seed * 16807 % 2147483647;
    return seed;
}
function keysOf(o:Object):String {
    var out:Array = [];
    for (var k:String in o)
        out.push(k);
    return out.join(",");
}
function valuesOf(o:Object):String {
    var out:Array = [];
    for each (var v:* in o)
        out.push(String(v));
    return out.join(",");
}

// Parsed: records of one to twenty members, some of them integer names.
for (var n:int = 1; n <= 20; n++) {
    var text:String = "{";
    for (var i:int = 0; i < n; i++)
        text += (i ? "," : "") + "\"" + (i % 4 == 3 ? String(i * 7) : "k" + (nextRandom() % 1000).toString(36)) + "\":" + i;
    text += "}";
    var parsed:Object = JSON.parse(text);
    trace("parse", n, keysOf(parsed));
    trace("stringify", n, JSON.stringify(parsed));
}

// Assigned: the same names in three orders.
var names:Array = ["id", "name", "speed", "on", "tags", "x", "y", "width", "height", "alpha", "rotation", "visible"];
for (n = 1; n <= names.length; n++) {
    var forward:Object = {}, backward:Object = {}, shuffled:Object = {};
    for (i = 0; i < n; i++) {
        forward[names[i]] = i;
        backward[names[n - 1 - i]] = i;
        shuffled[names[(i * 5) % n]] = i;
    }
    trace("assign", n, keysOf(forward), "|", keysOf(backward), "|", keysOf(shuffled));
}

// Literals, as compiled code makes them.
trace("literal", keysOf({a: 1, b: 2, c: 3}), keysOf({name: "n", score: 4}), keysOf({q: 1, w: 2, e: 3, r: 4, t: 5, y: 6}));

// Deletes and re-adds: the deleted entries stay until the table is rebuilt.
for (n = 2; n <= 12; n++) {
    var d:Object = {};
    for (i = 0; i < n; i++)
        d["p" + i] = i;
    for (i = 0; i < n; i += 2)
        delete d["p" + i];
    var afterDelete:String = keysOf(d);
    for (i = 0; i < n; i += 3)
        d["p" + i] = -i;
    d["extra" + n] = n;
    trace("delete", n, afterDelete, "|", keysOf(d), "|", valuesOf(d));
}

// Hidden keys.
var hidden:Object = {alpha: 1, beta: 2, gamma: 3, delta: 4, epsilon: 5};
hidden.setPropertyIsEnumerable("beta", false);
hidden.setPropertyIsEnumerable("delta", false);
trace("hidden", keysOf(hidden), JSON.stringify(hidden));
hidden.zeta = 6;
hidden.setPropertyIsEnumerable("beta", true);
trace("hidden", keysOf(hidden));

// Keys added while an enumeration runs: a table that grows under it.
var growing:Object = {first: 1};
var visited:Array = [];
for (var g:String in growing) {
    visited.push(g);
    if (visited.length < 10)
        growing["more" + visited.length] = visited.length;
}
trace("growing", visited.length, keysOf(growing));

// Integer names among string names come first.
var mixed:Object = {};
mixed.b = 1; mixed[7] = 2; mixed.a = 3; mixed[2] = 4; mixed["10"] = 5; mixed.c = 6;
trace("mixed", keysOf(mixed), JSON.stringify(mixed));

// A dynamic class and an Array with named members.
dynamic class Bag {
    public var fixed:int = 1;
}
var bag:Bag = new Bag();
bag.one = 1; bag.two = 2; bag.three = 3; bag.four = 4; bag.five = 5;
trace("bag", keysOf(bag));
var list:Array = [10, 20, 30];
list.label = "l"; list.kind = "k"; list.size = 3;
trace("array", keysOf(list));

// Many small objects after one large: each still enumerates by its own keys.
var big:Object = {};
for (i = 0; i < 40; i++)
    big["b" + i] = i;
var smalls:Array = [];
for (i = 0; i < 6; i++) {
    var s:Object = {};
    for (var j:int = 0; j <= i; j++)
        s["s" + (j * 3 + i)] = j;
    smalls.push(keysOf(s));
}
trace("big", keysOf(big));
trace("smalls", smalls.join(" | "));
