// String work on a generated CSV document: split into lines and fields,
// upper-case, search with indexOf, join the results back together.
"use strict";
const lines = [];
for (let i = 0; i < 20000; i++)
    lines.push("id" + i + ",name" + (i * 7 % 1000) + ",city" + (i % 97) + ",note about item " + i + " in stock");
const document = lines.join("\n");

let matches = 0, positions = 0, joinedLength = 0;
for (let round = 0; round < 10; round++) {
    const rows = document.split("\n");
    const names = [];
    for (let r = 0; r < rows.length; r++) {
        const fields = rows[r].split(",");
        const name = fields[1].toUpperCase();
        if (name.indexOf("NAME9") == 0)
            matches++;
        positions += fields[3].indexOf("item") + fields[2].lastIndexOf("y");
        names.push(name);
    }
    const joined = names.join(";");
    joinedLength += joined.length;
    positions += joined.indexOf("NAME999") + document.indexOf("city" + (round + 90), round * 1000);
}
console.log(matches, positions, joinedLength);
