// Proxy: every property operation on an instance reaches the subclass's
// zarvel_proxy methods; those not overridden raise IllegalOperationError.
import zarvel.utils.Proxy;
import zarvel.utils.zarvel_proxy;

use namespace zarvel_proxy;

var log:Array = [];

class Recorder extends Proxy {
    public var store:Object = {};
    public var names:Array = [];
    public var answer:* = true;
    public var log:Array;

    public function Recorder(log:Array) { this.log = log; }

    override zarvel_proxy function getProperty(name:*):* {
        log.push("get " + typeof name + " " + name);
        return store[name];
    }
    override zarvel_proxy function setProperty(name:*, value:*):void {
        log.push("set " + typeof name + " " + name + "=" + value);
        if (!(name in store))
            names.push(String(name));
        store[name] = value;
    }
    override zarvel_proxy function hasProperty(name:*):Boolean {
        log.push("has " + name);
        return name in store;
    }
    override zarvel_proxy function deleteProperty(name:*):Boolean {
        log.push("delete " + name);
        return answer;
    }
    override zarvel_proxy function callProperty(name:*, ...rest):* {
        log.push("call " + name + "(" + rest.join(",") + ") " + rest.length);
        return rest.length;
    }
    override zarvel_proxy function nextNameIndex(index:int):int {
        log.push("nextNameIndex " + index);
        return index < names.length ? index + 1 : 0;
    }
    override zarvel_proxy function nextName(index:int):String {
        return names[index - 1];
    }
    override zarvel_proxy function nextValue(index:int):* {
        return store[names[index - 1]];
    }
}

function flush():void {
    trace(log.join(" | "));
    log.length = 0;
}
function errorOf(f:Function):String {
    try { f(); } catch (e:Error) { return Object(e).constructor + " " + e.errorID; }
    return "none";
}

var p:Recorder = new Recorder(log);
var d:* = p;
// Reads and writes by name, by string, by index (the index arrives as a String).
d.alpha = 1;
d["beta"] = "two";
d[3] = "three";
trace(d.alpha, d["beta"], d[3], d.missing);
flush();
// Existence tests and deletes answer what the methods answer.
trace("alpha" in d, "gamma" in d, 3 in d);
flush();
p.answer = true;
trace(delete d.alpha);
p.answer = false;
trace(delete d.alpha);
p.answer = 1;
trace(delete d[7]);
flush();
// Calls by name with any number of arguments.
trace(d.run(), d.run(1, "b", null), d["go"](4));
flush();
// Enumeration goes through nextNameIndex, nextName and nextValue.
var seen:Array = [];
for (var k:* in d)
    seen.push(k);
var values:Array = [];
for each (var v:* in d)
    values.push(v);
trace(seen, values);
flush();
// Declared members of the subclass are ordinary properties.
trace(p.names.length, p.store.beta);
flush();

// A subclass overriding getProperty only: writes raise from Proxy's own body.
class ReadOnly extends Proxy {
    override zarvel_proxy function getProperty(name:*):* { return "read " + name; }
}
var r:* = new ReadOnly();
trace(r.anything, r[0]);
trace(errorOf(function():void { r.x = 1; }));
trace(errorOf(function():void { "x" in r; }));
trace(errorOf(function():void { delete r.x; }));
trace(errorOf(function():void { r.f(); }));
trace(errorOf(function():void { for (var n:* in r) {} }));
// A plain Proxy raises for reads too.
var plain:* = new Proxy();
trace(errorOf(function():void { plain.x; }));
trace(errorOf(function():void { plain.nextName(1); }));
trace(errorOf(function():void { plain.nextValue(1); }));
trace(errorOf(function():void { plain.getDescendants("x"); }));
// isAttribute answers false for plain values.
trace(plain.isAttribute("x"), plain.isAttribute(null), plain.isAttribute(3));

// nextNameIndex answers are converted to int.
class Counting extends Proxy {
    override zarvel_proxy function nextNameIndex(index:int):int { return index < 2 ? index + 1 : 0; }
    override zarvel_proxy function nextName(index:int):String { return "n" + index; }
}
var names:Array = [];
for (var cn:* in new Counting())
    names.push(cn);
trace(names);

// Accesses by name reach the hooks as QNames; isAttribute tells attribute
// accesses apart.
class AttributeProbe extends Proxy {
    public var seen:Array = [];
    override zarvel_proxy function getProperty(name:*):* {
        seen.push((name is QName) + " " + isAttribute(name) + " " + name);
        return undefined;
    }
}
var probe:* = new AttributeProbe();
var read:* = probe.@color;
read = probe.size;
var probeNs:Namespace = new Namespace("http://example.org/n");
read = probe.probeNs::qualified;
trace(AttributeProbe(probe).seen.join(" | "));
