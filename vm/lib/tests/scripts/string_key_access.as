// Reads, writes, deletes and membership tests through o[key] where the key
// is a String made at run time, on plain objects and on every other kind of
// receiver: integer-like names, names of the prototype chain, names that
// Object or a class declares, getters and setters, Proxy, Dictionary, XML,
// Array and sealed receivers. A typed String key and an untyped one take
// the same paths.
import zarvel.utils.Dictionary;
import zarvel.utils.Proxy;
import zarvel.utils.zarvel_proxy;

use namespace zarvel_proxy;

function keysOf(o:Object):String {
    var out:Array = [];
    for (var k:String in o)
        out.push(k);
    return out.join(",");
}
function show(v:*):String {
    return typeof v + ":" + (v is Function ? "function" : String(v));
}
function attempt(what:String, f:Function):void {
    try {
        trace(what, show(f()));
    } catch (e:Error) {
        trace(what, "error", e.errorID);
    }
}

// Plain objects: names built at run time, read back by equal strings that
// are other String objects.
var plain:Object = {};
var typedKey:String;
for (var i:int = 0; i < 40; i++) {
    typedKey = "k" + i;
    plain[typedKey] = i * 3;
}
var total:int = 0;
for (i = 0; i < 40; i++) {
    var untypedKey:* = "k" + i;
    total += plain[untypedKey];
    plain[untypedKey] += 1;
}
trace("plain", total, plain["k" + 7], plain["k" + 39], show(plain["k" + 40]), show(plain["missing"]));
for (i = 0; i < 40; i += 3)
    trace("delete", i, delete plain["k" + i], "k" + i in plain, show(plain["k" + i]));
trace("delete absent", delete plain["never" + 1]);
trace("plain keys", keysOf(plain));

// Integer-like strings name the same property as the number; others
// (leading zeros, signs, fractions, beyond the index range) stay names.
var numbers:Object = {};
var texts:Array = ["0", "7", "12", "007", "-1", "1.5", "1e3", "4294967294", "4294967295", "4294967296",
                   "268435455", "268435456", " 5", "NaN", ""];
for (i = 0; i < texts.length; i++)
    numbers[String(texts[i]).split("").join("")] = "t" + i;
trace("by number", numbers[0], numbers[7], numbers[12], show(numbers[-1]), show(numbers[1.5]),
      numbers[4294967294], numbers[4294967295], numbers[268435455], numbers[268435456]);
for (i = 0; i < texts.length; i++) {
    var t:String = texts[i];
    trace("text", "[" + t + "]", show(numbers[t]), t in numbers);
}
numbers[12] = "number twelve";
trace("twelve", numbers["1" + "2"], numbers["12"]);
trace("number keys", keysOf(numbers));

// The prototype chain: inherited values, shadowing, and deleting the own
// property uncovers the inherited one.
Object.prototype.inherited = "from the prototype";
var child:Object = {};
var inheritedName:String = "inher" + "ited";
trace("inherited", child[inheritedName], inheritedName in child, child.hasOwnProperty(inheritedName));
child[inheritedName] = "own";
trace("shadowed", child[inheritedName], Object.prototype[inheritedName]);
delete child[inheritedName];
trace("uncovered", child[inheritedName]);
delete Object.prototype[inheritedName];
trace("gone", show(child[inheritedName]), inheritedName in child);
var made:Function = function ():void {};
made.prototype["sh" + "ared"] = 42;
var instance:Object = new made();
trace("function prototype", instance["sh" + "ared"], "shared" in instance);

// Names Object declares or its prototype holds.
var o:Object = {a: 1};
var declared:Array = ["hasOwnProperty", "isPrototypeOf", "propertyIsEnumerable", "toString", "valueOf",
                      "constructor", "setPropertyIsEnumerable", "toLocaleString"];
for (i = 0; i < declared.length; i++) {
    var n:String = String(declared[i]).split("").join("");
    trace("declared", n, show(o[n]), n in o);
}
attempt("call through key", function ():* { return o["hasOwn" + "Property"]("a"); });
attempt("toString through key", function ():* { return o["to" + "String"](); });
var over:Object = {};
over["to" + "String"] = function ():String { return "mine"; };
trace("overridden toString", String(over), over["toString"]());
attempt("write hasOwnProperty", function ():* { o["hasOwn" + "Property"] = 5; return o.hasOwnProperty("a"); });

// Keys that are not strings: numbers, Booleans, null, undefined, objects.
var mixed:Object = {};
mixed[true] = "true value";
mixed[null] = "null value";
mixed[undefined] = "undefined value";
mixed[2.5] = "two and a half";
mixed[{}] = "an object";
trace("mixed", mixed["true"], mixed["null"], mixed["undefined"], mixed["2.5"], mixed["[object Object]"]);

// A dynamic class: its declared members (a variable, a constant, a getter
// and setter, a method) and dynamic properties beside them.
dynamic class Bag {
    public var field:int = 1;
    public const fixed:String = "fixed";
    private var hidden:int = 9;
    private var sized:int = 3;
    public function get size():int { return sized; }
    public function set size(v:int):void { sized = v * 10; }
    public function get readOnly():String { return "read only"; }
    public function method():String { return "method of " + field; }
}
var bag:Bag = new Bag();
bag["fie" + "ld"] = 5;
bag["si" + "ze"] = 4;
bag["ex" + "tra"] = "dynamic";
trace("bag", bag.field, bag["fie" + "ld"], bag.size, bag["si" + "ze"], bag["ex" + "tra"], bag["hid" + "den"]);
trace("bag method", bag["meth" + "od"]());
trace("bag fixed", bag["fix" + "ed"]);
attempt("bag write fixed", function ():* { bag["fix" + "ed"] = "changed"; return bag.fixed; });
attempt("bag write read only", function ():* { bag["read" + "Only"] = "x"; return bag.readOnly; });
attempt("bag write method", function ():* { bag["meth" + "od"] = null; return typeof bag.method; });
trace("bag delete declared", delete bag["fie" + "ld"], bag.field);
trace("bag delete dynamic", delete bag["ex" + "tra"], show(bag["ex" + "tra"]));
trace("bag keys", keysOf(bag));

// A sealed class: reading an undeclared name is an error, as is writing it.
class Sealed {
    public var value:int = 2;
}
var sealed:Sealed = new Sealed();
trace("sealed", sealed["val" + "ue"]);
attempt("sealed read", function ():* { return sealed["nope" + 1]; });
attempt("sealed write", function ():* { sealed["nope" + 1] = 1; return 0; });
trace("sealed delete", delete sealed["nope" + 1], "value" in sealed, ("nope" + 1) in sealed);

// Proxy: every operation reaches the subclass's methods with the string.
class Recorder extends Proxy {
    public var log:Array = [];
    public var store:Object = {};
    override zarvel_proxy function getProperty(name:*):* {
        log.push("get " + typeof name + " " + name);
        return store[name];
    }
    override zarvel_proxy function setProperty(name:*, value:*):void {
        log.push("set " + name + "=" + value);
        store[name] = value;
    }
    override zarvel_proxy function hasProperty(name:*):Boolean {
        log.push("has " + name);
        return name in store;
    }
    override zarvel_proxy function deleteProperty(name:*):Boolean {
        log.push("delete " + name);
        return delete store[name];
    }
}
var proxy:Recorder = new Recorder();
proxy["al" + "pha"] = 1;
proxy["1" + "2"] = 2;
trace("proxy", proxy["al" + "pha"], proxy["12"], ("al" + "pha") in proxy, delete proxy["al" + "pha"]);
trace("proxy log", proxy.log.join("; "));

// Dictionary: strings are keys by their text.
var dict:Dictionary = new Dictionary();
dict["na" + "me"] = "dictionary value";
dict["3"] = "three";
trace("dictionary", dict["name"], dict[3], dict["na" + "me"], ("na" + "me") in dict, delete dict["na" + "me"],
      show(dict["name"]));

// XML: a string key names child elements.
var doc:XML = <root><item>first</item><item>second</item><other>x</other></root>;
trace("xml", doc["it" + "em"].length(), doc["it" + "em"][1], doc["oth" + "er"]);
doc["oth" + "er"] = "changed";
doc["ne" + "w"] = "added";
trace("xml written", doc.toXMLString());
trace("xml delete", delete doc["it" + "em"], doc.toXMLString());

// Array: the length, integer-like strings as indices, and names beside them.
var array:Array = [10, 20, 30];
trace("array", array["len" + "gth"], array["1"], array["0" + "2"], show(array["0" + "1"]));
array["5"] = 60;
array["na" + "me"] = "named";
trace("array written", array.length, array.join(","), array["na" + "me"], keysOf(array));
array["len" + "gth"] = 2;
trace("array length", array.length, array.join(","));
trace("array delete", delete array["0"], show(array[0]), delete array["na" + "me"], keysOf(array));

// null and undefined receivers.
var nothing:Object = null;
attempt("null read", function ():* { return nothing["a" + 1]; });
attempt("null write", function ():* { nothing["a" + 1] = 1; return 0; });
var notSet:*;
attempt("undefined read", function ():* { return notSet["a" + 1]; });
// Primitive receivers read their class's prototype; a name found nowhere
// is an error (their classes are sealed).
var text:String = "abc";
trace("string receiver", text["len" + "gth"], show(text["char" + "At"]));
attempt("string missing", function ():* { return text["no" + "ne"]; });
var number:Number = 3.5;
trace("number receiver", show(number["to" + "Fixed"]));
attempt("number missing", function ():* { return number["no" + "ne"]; });
