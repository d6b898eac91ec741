// JSON.parse lays out the table of a record whose key set it has met
// before (the same keys in the same order) where the last such record's
// keys went: records of one key set, several in a row and interleaved with
// others, must read, enumerate, change and revive exactly as the first of
// them and as the same record parsed alone. Key sets with a key met twice,
// index and number-like keys, __proto__, escaped and wide keys, the most
// members held before the table is made and one more, nested records and
// deep nesting; node prints the same.
function canon(v) {
    if (v === null || typeof v != "object")
        return JSON.stringify(v);
    if (v instanceof Array) {
        var items = [];
        for (var i = 0; i < v.length; i++)
            items.push(canon(v[i]));
        return "[" + items.join(",") + "]";
    }
    var keys = [];
    for (var k in v)
        keys.push(k);
    keys.sort();
    var members = [];
    for (var j = 0; j < keys.length; j++)
        members.push(JSON.stringify(keys[j]) + ":" + canon(v[keys[j]]));
    return "{" + members.join(",") + "}";
}
function order(o) {
    var keys = [];
    for (var k in o)
        keys.push(k);
    return keys.join("|");
}
var records = [
    '{"id":R,"name":"n R","tags":["t","uR"],"address":{"city":"c R","zip":R}}',
    '{"a":1,"b":R,"a":R}',
    '{"a":R,"a":2,"a":3}',
    '{"0":R,"1":2,"10":3,"-1":4,"01":5,"4294967295":6,"4294967294":7,"x":R,"1.5":9}',
    '{"__proto__":R,"y":2}',
    '{"\\u0061b":R,"c\\n":2,"\\"q\\"":3}',
    '{"\u6771\u4eac":R,"\u20ac":2,"caf\u00e9":3}',
    '{"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,"k11":11,"k12":R}',
    '{"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,"k11":11,"k12":12,"k13":R}',
    '{"b":R,"a":1}',
    '{"a":R,"b":1}',
    '{"":R,"e":{}}'
];
function fill(text, r) {
    return text.split("R").join("" + r);
}
// Each key set five times in a row, then all of them in turn five times.
var texts = [];
for (var i = 0; i < records.length; i++)
    for (var r = 0; r < 5; r++)
        texts.push(fill(records[i], r));
for (r = 0; r < 5; r++)
    for (i = 0; i < records.length; i++)
        texts.push(fill(records[i], r + 10));
var parsed = JSON.parse("[" + texts.join(",") + "]");
var wrong = 0;
for (i = 0; i < texts.length; i++) {
    var alone = JSON.parse(texts[i]);
    if (canon(parsed[i]) != canon(alone) || order(parsed[i]) != order(alone)) {
        wrong++;
        trace("differs", texts[i], canon(parsed[i]), order(parsed[i]), order(alone));
    }
}
trace(texts.length, "records", wrong, "differ from the same record alone");
for (i = 0; i < records.length; i++)
    trace(canon(parsed[5 * i + 4]));
// Members read, tested, deleted and added on laid-out tables.
var last = parsed[4];
trace(last.id, last.address.zip, last.hasOwnProperty("tags"), "nope" in last, last["name"]);
delete last.name;
last.added = true;
last.id = "changed";
trace(canon(last));
var numeric = parsed[19];
trace(numeric[0], numeric["1"], numeric[10], numeric["-1"], numeric["01"], numeric["4294967295"], numeric[1.5]);
var proto = parsed[24];
trace(proto.y, proto.hasOwnProperty("y"));
// A reviver sees every member of each laid-out record, deepest first.
var seen = [];
var revived = JSON.parse("[" + texts.slice(0, 15).join(",") + "]", function (k, v) {
    seen.push(k);
    if (k == "name" || k == "b")
        return undefined;
    return typeof v == "number" ? v * 2 : v;
});
trace(canon(revived));
// (in the order of each record's enumeration: compared as a sorted list)
seen.sort();
trace(seen.length, seen.join("|"));
// Records nested deep, the same key set at every level.
var deep = "";
for (i = 0; i < 300; i++)
    deep += '{"v":' + i + ',"next":';
deep += "null";
for (i = 0; i < 300; i++)
    deep += "}";
var d = JSON.parse(deep);
var depth = 0, sum = 0;
while (d) {
    sum += d.v;
    depth++;
    d = d.next;
}
trace(depth, sum);
