// Objects used as maps: a word count over generated text, a table of
// records by key, iteration with for-in, membership tests and deletes.
"use strict";
let seed = 12345;
function nextRandom() {
    seed = seed * 16807 % 2147483647;
    return seed;
}

const vocabulary = [];
for (let i = 0; i < 20000; i++)
    vocabulary.push("w" + i.toString(36));

const counts = {};
for (let i = 0; i < 500000; i++) {
    const word = vocabulary[nextRandom() % 20000];
    if (word in counts)
        counts[word]++;
    else
        counts[word] = 1;
}
let distinct = 0, most = 0, total = 0;
for (const key in counts) {
    const c = counts[key];
    distinct++;
    total += c;
    if (c > most)
        most = c;
}

const byId = {};
for (let i = 0; i < 50000; i++)
    byId["id" + i] = {name: vocabulary[i % 20000], score: i % 100};
let hits = 0, score = 0, nameLength = 0;
for (let i = 0; i < 300000; i++) {
    const record = byId["id" + nextRandom() % 60000];
    if (record != null) {
        hits++;
        score += record.score;
        nameLength += record.name.length;
    }
}
for (let i = 0; i < 50000; i += 2)
    delete byId["id" + i];
let left = 0;
for (const key in byId)
    left++;
console.log(distinct, most, total, hits, score, nameLength, left);
