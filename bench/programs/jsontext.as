// JSON round trip of records of non-ASCII text: names and places in several
// scripts (so the written text is a 16-bit string), written with
// JSON.stringify and read back with JSON.parse.
var places:Array = ["Zürich", "Malmö", "東京", "Москва", "São Paulo", "Αθήνα", "Kraków", "İstanbul"];
var records:Array = [];
for (var i:int = 0; i < 5000; i++) {
    records.push({
        id: i,
        name: "Señor " + places[i % 8] + " " + i,
        city: places[(i * 3) % 8],
        note: "café — “" + places[(i + 5) % 8] + "”",
        tags: [places[i % 5], "№" + (i % 9)],
        address: {street: i + " Straße", zip: 10000 + i}
    });
}
var textLength:int = 0, nameLength:int = 0;
var idSum:Number = 0, codeSum:Number = 0;
for (var round:int = 0; round < 10; round++) {
    var text:String = JSON.stringify(records);
    textLength += text.length;
    var back:Array = JSON.parse(text) as Array;
    for (var k:int = 0; k < back.length; k++) {
        var record:Object = back[k];
        idSum += record.id;
        nameLength += record.name.length + record.tags[1].length;
        codeSum += record.city.charCodeAt(0) + record.note.charCodeAt(7);
    }
}
trace(textLength, idSum, nameLength, codeSum);
