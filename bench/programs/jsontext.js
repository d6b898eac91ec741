// JSON round trip of records of non-ASCII text: names and places in several
// scripts (so the written text is a 16-bit string), written with
// JSON.stringify and read back with JSON.parse.
"use strict";
const places = ["Zürich", "Malmö", "東京", "Москва", "São Paulo", "Αθήνα", "Kraków", "İstanbul"];
const records = [];
for (let i = 0; i < 5000; i++) {
    records.push({
        id: i,
        name: "Señor " + places[i % 8] + " " + i,
        city: places[(i * 3) % 8],
        note: "café — “" + places[(i + 5) % 8] + "”",
        tags: [places[i % 5], "№" + (i % 9)],
        address: {street: i + " Straße", zip: 10000 + i}
    });
}
let textLength = 0, nameLength = 0;
let idSum = 0, codeSum = 0;
for (let round = 0; round < 10; round++) {
    const text = JSON.stringify(records);
    textLength += text.length;
    const back = JSON.parse(text);
    for (let k = 0; k < back.length; k++) {
        const record = back[k];
        idSum += record.id;
        nameLength += record.name.length + record.tags[1].length;
        codeSum += record.city.charCodeAt(0) + record.note.charCodeAt(7);
    }
}
console.log(textLength, idSum, nameLength, codeSum);
