// The String work a loop repeats, run again and again through the same
// instructions: the library's split on many texts (which finds its helper
// through the cache of a String method's scope), text joined with text and
// with ints of any size, and a constant pushed each time round.
var none:String = null;
// split on texts of different contents and delimiters, the same call.
var texts:Array = ["a,b,c", "one", "", "x,,y", "1;2;3"];
var delims:Array = [",", ",", ",", ",", ";"];
for (var round:int = 0; round < 3; round++)
    for (var k:int = 0; k < texts.length; k++) {
        var parts:Array = String(texts[k]).split(delims[k], round == 2 ? 2 : 0xFFFFFFFF);
        trace(round, k, parts.length, parts.join("|"));
    }

// Joins: text and text, text and ints (negative, past 2^31, past 2^53 in
// a Number), a null String on the left, text and other kinds.
var line:String = "";
var big:uint = 4294967295;
for (var n:int = -2; n < 3; n++)
    line = line + "n" + n + ",";
trace(line, "u" + big, "i" + (2147483647 + 1), "d" + 9007199254740993 * 2, none + 1, "b" + true, "o" + [1, 2]);
var same:Array = [];
for (var j:int = 0; j < 3; j++)
    same.push("constant");
trace(same[0] === same[2], same.join("+"));
