// JSON.parse reads a string's plain characters sixteen units at a time,
// then a word at a time (eight bytes, or four units of a 16-bit text) near
// the text's end, and an array's elements a few at
// a time: an escape, a character past ASCII and the closing quote at every
// place in and across those words (keys, values and whole texts that end
// there), in 8-bit texts and in texts made 16-bit by a wide character
// elsewhere, and arrays of every length around the batch size; node prints
// the same, and the same of the strings written back.
function codes(s) {
    var h = 0;
    for (var i = 0; i < s.length; i++)
        h = (h * 31 + s.charCodeAt(i)) % 1000000007;
    return s.length + "/" + h;
}
var fills = ["\u00e9", "\\n", "\\u0041", "\\\"", "\u20ac", "x", "\\\\", "\u00e9\\t"];
for (var wide = 0; wide < 2; wide++) {
    var widen = wide ? ',"w":"\u4e2d"' : "";
    for (var f = 0; f < fills.length; f++) {
        var line = [];
        for (var before = 0; before < 11; before++) {
            for (var after = 0; after < 11; after += 2) {
                var s = "abcdefghijk".substr(0, before) + fills[f] + "lmnopqrstuv".substr(0, after);
                var o = JSON.parse('{"' + s + '":"' + s + '","n":["' + s + '"]' + widen + '}');
                var keys = [];
                for (var k in o)
                    keys.push(k);
                keys.sort();
                for (var j = 0; j < keys.length; j++)
                    if (keys[j] != "n" && keys[j] != "w")
                        line.push(codes(keys[j]) + "=" + codes(o[keys[j]]) + "," + codes(o.n[0]));
                var text = wide ? JSON.parse('["\u4e2d","' + s + '"]')[1] : JSON.parse('"' + s + '"');
                line.push(codes(text));
                line.push(codes(JSON.stringify(o.n)));
            }
        }
        trace(wide ? "wide " + f : f, codes(line.join(" ")));
    }
}
// Runs read and written sixteen units at a time: a character past ASCII,
// a surrogate pair, an escape or the closing quote at every place of the
// first three blocks, in both widths, and the width the string takes from
// a wide character or a Latin-1 one seen in a block before the one that
// ends the run.
var marks = ["\u00e9", "\u20ac", "\\n", "", "\ud83d\ude00"];
for (var wide = 0; wide < 2; wide++) {
    var line = [];
    for (var m = 0; m < marks.length; m++) {
        for (var at = 0; at < 48; at++) {
            var s = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz".substr(0, at) + marks[m] + "0123456789".substr(0, at % 7);
            var text = '["' + s + '",' + (wide ? '"\u4e2d"' : '"z"') + ']';
            var v = JSON.parse(text);
            // Written back alone (a text of its own width) and after a
            // wide string (into a 16-bit text).
            line.push(codes(v[0]) + ":" + codes(v[0].toUpperCase()) + ":" + codes(JSON.stringify(v[0])) + ":" +
                      codes(JSON.stringify(["\u4e2d", v[0]])));
        }
    }
    trace(wide ? "wide blocks" : "blocks", codes(line.join(" ")));
}
var parts = ["1", "\"s\"", "[2,3]", "{\"a\":4}", "null", "true", "-0.5"];
for (var n = 0; n <= 19; n++) {
    var items = [];
    for (var i = 0; i < n; i++)
        items.push(parts[i % parts.length]);
    var a = JSON.parse("[" + items.join(",") + "]");
    trace(n, a.length, JSON.stringify(a));
}
var deep = JSON.parse("[[1,2,3,4,5,6,7,8,9],[[10,11],[12,13,14,15,16,17,18,19,20]]]");
trace(deep.length, deep[0].length, deep[1][1].length, JSON.stringify(deep));
var bad = ["[1,2,3,4,5,6,7,8,9,]", "[1 2]", "[1,2,3,4,5,6,7,8,", "\"abcdefgh", "\"abc\u0001def\""];
for (var b = 0; b < bad.length; b++) {
    try {
        JSON.parse(bad[b]);
        trace(b, "parsed");
    } catch (e) {
        trace(b, e instanceof SyntaxError);
    }
}
