// JSON round trip of records: an Array of objects with nested objects and
// arrays is written with JSON.stringify and read back with JSON.parse.
"use strict";
const records = [];
for (let i = 0; i < 5000; i++) {
    records.push({
        id: i,
        name: "customer " + i,
        email: "user" + i + "@example.com",
        balance: i * 1.25 - 300.5,
        active: i % 3 == 0,
        tags: ["tier" + (i % 4), "region" + (i % 9)],
        address: {street: i + " Harbour Road", city: "Port " + (i % 50), zip: 10000 + i}
    });
}
let textLength = 0;
let idSum = 0, balanceSum = 0, tagLength = 0;
for (let round = 0; round < 10; round++) {
    const text = JSON.stringify(records);
    textLength += text.length;
    const back = JSON.parse(text);
    for (let k = 0; k < back.length; k++) {
        const record = back[k];
        idSum += record.id;
        balanceSum += record.balance;
        tagLength += record.tags[1].length + record.address.city.length;
    }
}
console.log(textLength, idSum, balanceSum, tagLength);
