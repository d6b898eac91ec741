// Dictionary keys: objects by identity, every other key by its string form.
import zarvel.utils.Dictionary;

function sortedKeys(d:Dictionary):String {
    var names:Array = [];
    for (var k:* in d)
        names.push(typeof k + ":" + (k is Function ? "function" : k is Array ? "[" + k + "]" : String(k)));
    names.sort();
    return names.join(" ");
}
function sortedValues(d:Dictionary):String {
    var values:Array = [];
    for each (var v:* in d)
        values.push(String(v));
    values.sort();
    return values.join(" ");
}

var d:Dictionary = new Dictionary();
var a:Object = {};
var b:Object = {};
// Two objects whose string forms agree are two keys; the string form is a third.
d[a] = "first";
d[b] = "second";
d["[object Object]"] = "text";
trace(d[a], d[b], d["[object Object]"], d[{}]);
trace(a in d, b in d, {} in d, "[object Object]" in d);
// Arrays and functions are keys by identity as well.
var list:Array = [1, 2];
var f:Function = function():void {};
d[list] = "list";
d[f] = "function";
trace(d[list], d[[1, 2]], d["1,2"], d[f]);
// null and "null" are one key; 1, "1" and 1.0 are one key.
d[null] = "n";
trace(d["null"], "null" in d);
d[1] = "one";
trace(d["1"], d[1.0], 1 in d, "1" in d);
// Values of every kind, and overwriting.
d[a] = 42;
trace(d[a], typeof d[a]);
trace(sortedKeys(d));
trace(sortedValues(d));
// Deleting: an object key never stored answers true and changes nothing.
trace(delete d[{}], delete d[b], b in d, d[b]);
trace(delete d["null"], null in d);
trace(sortedKeys(d));
// Class objects and the dictionary itself as keys.
d[Dictionary] = "class";
d[d] = "self";
trace(d[Dictionary], d[d]);
// Integer keys come back as numbers, object keys as themselves.
var e:Dictionary = new Dictionary(true);
e[7] = "seven";
e[list] = "held";
for (var k:* in e)
    trace(typeof k, k === list || k === 7, e[k]);
// Constructions: no argument and false are strong, true weak; all work alike.
for each (var w:* in [undefined, false, true]) {
    var g:Dictionary = w === undefined ? new Dictionary() : new Dictionary(w);
    var key:Object = {};
    g[key] = 1;
    g["s"] = 2;
    g[key] += 10;
    trace(g[key], g.s, key in g, delete g[key], key in g);
}
// Many object keys: growth keeps every entry.
var many:Dictionary = new Dictionary(true);
var keys:Array = [];
for (var i:int = 0; i < 1000; i++) {
    keys.push({n: i});
    many[keys[i]] = i;
}
var sum:int = 0;
var count:int = 0;
for (var kk:* in many) {
    sum += many[kk];
    count++;
}
trace(count, sum, many[keys[999]]);
// A subclass keeps the object keys.
class Registry extends Dictionary {
    public function Registry() { super(false); }
}
var r:Registry = new Registry();
r[a] = "in subclass";
trace(r[a], r[b], a in r);
// JSON writes a Dictionary as its class name; toJSON is not enumerable.
trace(JSON.stringify(new Dictionary()), JSON.stringify({d: new Dictionary(true)}));
var protoNames:Array = [];
for (var pn:* in Dictionary.prototype)
    protoNames.push(pn);
trace(protoNames.length);
