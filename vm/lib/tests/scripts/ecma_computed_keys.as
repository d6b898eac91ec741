// Plain Objects used as maps through computed names: keys built at run
// time (so their strings are fresh, and many are the text of no name seen
// before), read, written, tested with `in` and deleted, beside names the
// object inherits from its prototype, names Object itself binds, and texts
// of small integers, which name the same property as the integer. Plain
// ECMAScript: node runs this same program and must print the same lines.
var seen = 0;
function key(prefix, n) { seen++; return prefix + n; }

var map = {};
for (var i = 0; i < 200; i++)
    map[key("k", i)] = i * 3;
var sum = 0, hits = 0, misses = 0;
for (i = 0; i < 400; i++) {
    var v = map[key("k", i)];
    if (v === undefined)
        misses++;
    else {
        hits++;
        sum += v;
    }
}
trace("reads", hits, misses, sum);

// Texts no string of the program held before: absent from every table.
var absent = [];
for (i = 0; i < 5; i++) {
    var k = key("never", i * 7919);
    absent.push([map[k], k in map, delete map[k], k in map].join("/"));
}
trace("absent", absent.join(" "));

// Counting words, the common use: a test with `in`, then a read and a write.
var counts = {};
var words = ["a", "b", "a", "c", "b", "a"];
for (i = 0; i < 30; i++) {
    var w = key("", words[i % words.length]) + (i % 4);
    if (w in counts)
        counts[w]++;
    else
        counts[w] = 1;
}
var names = [];
for (var name in counts)
    names.push(name + "=" + counts[name]);
names.sort();
trace("counts", names.join(","));

// Deleting by computed names, then reading and enumerating what is left.
for (i = 0; i < 200; i += 2)
    delete map[key("k", i)];
var left = 0, leftSum = 0;
for (name in map) {
    left++;
    leftSum += map[name];
}
trace("after deletes", left, leftSum, map[key("k", 2)], map[key("k", 3)], key("k", 2) in map, key("k", 3) in map);

// A name the prototype holds: read and tested through the object, shadowed
// by an own property, uncovered again by its delete.
Object.prototype.inherited = "from the prototype";
var o = {own: 1};
var inheritedName = key("inher", "ited");
trace("inherited", o[inheritedName], inheritedName in o, o.hasOwnProperty(inheritedName), o.inherited);
o[inheritedName] = "own";
trace("shadowed", o[inheritedName], o.inherited, o.hasOwnProperty(inheritedName));
delete o[inheritedName];
trace("uncovered", o[inheritedName], o.inherited, inheritedName in o);
delete Object.prototype.inherited;
trace("gone", o[inheritedName], inheritedName in o, o.inherited);

// Names Object binds, asked for by computed names and by plain names.
var bound = ["toString", "hasOwnProperty", "valueOf", "isPrototypeOf", "propertyIsEnumerable"];
var kinds = [];
for (i = 0; i < bound.length; i++) {
    var b = key("", bound[i]);
    kinds.push(b + ":" + typeof o[b] + ":" + (b in o));
}
trace("bound", kinds.join(" "));
o[key("to", "String")] = function () { return "my text"; };
trace("own toString", String(o), o.hasOwnProperty("toString"));

// The text of a small integer names the integer's property, built either
// way; a text with a leading zero or a sign does not.
var n = {};
n[7] = "seven";
n[key("", 12)] = "twelve";
n["0" + key("", 12)] = "zero twelve";
n[key("-", 3)] = "minus three";
trace("integers", n[key("", 7)], n[12], n["012"], n[-3], n[key("-", 3)], key("", 12) in n, 12 in n, "07" in n);
delete n[key("", 7)];
trace("integer deleted", n[7], 7 in n);

// Named reads of records made by literals: own names, a missing one, one
// the prototype holds.
var records = [];
for (i = 0; i < 5; i++)
    records.push({name: key("r", i), score: i * i});
var total = 0, text = [];
for (i = 0; i < records.length; i++) {
    total += records[i].score;
    text.push(records[i].name + ":" + records[i].missing);
}
Object.prototype.shared = 9;
trace("records", total, text.join(" "), records[0].shared, records[4].shared + records[4].score);
delete Object.prototype.shared;
trace("records after", records[0].shared, seen);
