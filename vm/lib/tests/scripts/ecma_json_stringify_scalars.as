// JSON.stringify writes the strings, numbers, booleans and nulls of
// objects and arrays in place, with and without a gap, and through a
// replacer that sees and changes each of them; node prints the same.
// (One key an object: a plain Object's keys come in the order of its table.)
var values = [7, "a\"b\\c\u0001", 12345678901, -0.5, -0, NaN, -Infinity, true, false, null, undefined, "", 1e21];
var record = [];
for (var i = 0; i < values.length; i++)
    record.push({v: values[i]});
record.push({list: values}, {3: "three"}, [], {}, [[]], {o: {}});
trace(JSON.stringify(record));
trace(JSON.stringify(record, null, 2));
trace(JSON.stringify(record, null, "--"));
trace(JSON.stringify(record, function (k, v) {
    if (typeof v === "number")
        return v * 2;
    if (typeof v === "string")
        return v + "!";
    if (v === true)
        return undefined;
    return v;
}));
trace(JSON.stringify(record, ["v", "3"]));
trace(JSON.stringify({a: {b: {c: [1, {d: "e"}]}}}));
// Strings of every length up to 40 across the text's 64 KB chunks.
var many = [];
for (var r = 0; r < 9000; r++)
    many.push("abcdefghijklmnopqrstuvwxyz0123456789ABCD".substr(0, r % 41) + (r % 97 == 0 ? "\"" : ""));
var text = JSON.stringify(many);
var h = 0;
for (var c = 0; c < text.length; c++)
    h = (h * 31 + text.charCodeAt(c)) % 1000000007;
trace(text.length, h, text.substr(65530, 20));
