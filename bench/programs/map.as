// Objects used as maps: a word count over generated text, a table of
// records by key, iteration with for-in, membership tests and deletes.
var seed:int = 12345;
function nextRandom():int {
    seed = seed * 16807 % 2147483647;
    return seed;
}

var vocabulary:Array = [];
for (var i:int = 0; i < 20000; i++)
    vocabulary.push("w" + i.toString(36));

var counts:Object = {};
for (i = 0; i < 500000; i++) {
    var word:String = vocabulary[nextRandom() % 20000];
    if (word in counts)
        counts[word]++;
    else
        counts[word] = 1;
}
var distinct:int = 0, most:int = 0, total:int = 0;
for (var key:String in counts) {
    var c:int = counts[key];
    distinct++;
    total += c;
    if (c > most)
        most = c;
}

var byId:Object = {};
for (i = 0; i < 50000; i++)
    byId["id" + i] = {name: vocabulary[i % 20000], score: i % 100};
var hits:int = 0, score:int = 0, nameLength:int = 0;
for (i = 0; i < 300000; i++) {
    var record:Object = byId["id" + nextRandom() % 60000];
    if (record != null) {
        hits++;
        score += record.score;
        nameLength += record.name.length;
    }
}
for (i = 0; i < 50000; i += 2)
    delete byId["id" + i];
var left:int = 0;
for (key in byId)
    left++;
trace(distinct, most, total, hits, score, nameLength, left);
