// JSON.parse of non-ASCII text in either width: an 8-bit text (every
// character Latin-1) and a 16-bit one (a wider character somewhere) read
// in their own units. Keys and values of Latin-1, of wider scripts and of
// surrogate pairs, raw and escaped, with escapes that keep a string 8-bit
// and ones that widen it; keys met again record after record (remembered
// by their characters: keys alike in their first and last characters but
// not in between, and short keys that differ in one character, must stay
// apart), looked up again by names made elsewhere; and texts that are not
// JSON in both widths. node prints the same.
function codes(s) {
    var h = 0;
    for (var i = 0; i < s.length; i++)
        h = (h * 31 + s.charCodeAt(i)) % 1000000007;
    return s.length + "/" + h;
}
function canon(v) {
    if (v === null || typeof v != "object")
        return typeof v == "string" ? "s" + codes(v) : String(v);
    var keys = [];
    for (var k in v)
        keys.push(k);
    keys.sort();
    var members = [];
    for (var j = 0; j < keys.length; j++)
        members.push(codes(String(keys[j])) + ":" + canon(v[keys[j]]));
    return (v instanceof Array ? "[" : "{") + members.join(",") + "}";
}
// Member names spelled here, not read from a text: a parsed key must be
// the same name.
var names = ["caf\u00e9", "Stra\u00dfe", "\u6771\u4eac", "\u041c\u043e\u0441\u043a\u0432\u0430", "\ud83d\ude00",
             "abcdefgh1ijklmnop", "abcdefgh2ijklmnop", "abcd1efgh", "abcd2efgh", "k\u00e9", "k\u00e8", "id", "\u00ff"];
// Keys and values as a text holds them: raw, and with escapes.
var raw = ['"caf\u00e9"', '"Stra\u00dfe"', '"abcdefgh1ijklmnop"', '"abcdefgh2ijklmnop"', '"abcd1efgh"', '"abcd2efgh"',
           '"k\u00e9"', '"k\u00e8"', '"id"', '"\u00ff"'];
var escaped = ['"caf\\u00e9"', '"Stra\\u00DFe"', '"k\\u00e9"', '"\\u00ff"', '"a\\nb\\t\\"c\\"\\\\"', '"\\u0041\\u00e9z"'];
var wide = ['"\u6771\u4eac"', '"\u041c\u043e\u0441\u043a\u0432\u0430"', '"\ud83d\ude00"', '"\\u6771\\u4eac"',
            '"\\ud83d\\ude00"', '"\\ud83d"', '"x\\udc00y"', '"caf\u00e9 \\u20ac"', '"\\u00e9\ud83d\ude00"'];
function records(keys, values, n) {
    var items = [];
    for (var i = 0; i < n; i++) {
        var members = [];
        for (var j = 0; j < keys.length; j++)
            members.push(keys[j] + ":" + values[(i + j) % values.length]);
        items.push("{" + members.join(",") + "}");
    }
    return "[" + items.join(",") + "]";
}
function show(label, text) {
    var v;
    try {
        v = JSON.parse(text);
    } catch (e) {
        trace(label, "SyntaxError", e instanceof SyntaxError);
        return;
    }
    var line = [canon(v)];
    // Every name spelled here that is a member of the first record reads
    // its value.
    var first = v instanceof Array ? v[0] : v;
    if (first !== null && typeof first == "object")
        for (var i = 0; i < names.length; i++)
            if (first.hasOwnProperty(names[i]))
                line.push(i + "=" + canon(first[names[i]]));
    trace(label, codes(line.join(" ")), line.length);
}
var latin = raw.concat(escaped);
show("8-bit keys", records(latin, latin, 5));
show("8-bit values", records(['"a"', '"b"', '"caf\u00e9"'], latin, latin.length));
show("8-bit key sets", "[" + records(raw, escaped, 3) + "," + records(escaped, raw, 3) + "," + records(raw, raw, 3) + "]");
var all = latin.concat(wide);
show("16-bit keys", records(all, all, 4));
show("16-bit values", records(['"a"', '"\u6771"', '"caf\u00e9"'], all, all.length));
show("16-bit keys of Latin-1", records(latin, wide, 4));
// An 8-bit text whose escaped keys and values widen.
show("8-bit text, wide escapes", records(['"\\u6771\\u4eac"', '"caf\\u00e9"', '"\\ud83d\\ude00"', '"k\\u00e9"'],
                                         ['"\\u041c"', '"\u00e9"', '"\\ud83d"'], 4));
for (var w = 0; w < 2; w++) {
    var pad = w ? '"\u4e2d",' : "";
    for (var s = 0; s < all.length; s++)
        show((w ? "after a wide one " : "alone ") + s, "[" + pad + all[s] + "]");
}
// Not JSON, in either width.
var bad = ['"caf\u00e9', '"\u00e9\\x"', '"\u00e9\\u00g9"', '"\u00e9\\u00e"', '"\u00e9\u0001"', '{"\u00e9" 1}',
           '{"\u00e9":1,}', '["\u00e9",]', '"\\', '{"\u00e9":}'];
for (var b = 0; b < bad.length; b++) {
    show("bad 8-bit " + b, bad[b]);
    show("bad 16-bit " + b, "[" + '"\u4e2d",' + bad[b] + "]");
}
