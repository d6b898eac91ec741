// Sort 200,000 numbers in an Array with a comparator function, several
// times over fresh data; prints checksums of the sorted order.
"use strict";
let seed = 4242;
function nextRandom() {
    seed = seed * 16807 % 2147483647;
    return seed;
}

function byValue(a, b) {
    return a - b;
}

let checksum = 0;
let inOrder = true;
for (let round = 0; round < 5; round++) {
    const values = [];
    for (let i = 0; i < 200000; i++)
        values.push(nextRandom() / 1024);
    values.sort(byValue);
    for (let i = 1; i < values.length; i++) {
        if (values[i - 1] > values[i])
            inOrder = false;
    }
    for (let i = 0; i < values.length; i += 1000)
        checksum += values[i];
}
console.log(inOrder, checksum);
