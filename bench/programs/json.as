// JSON round trip of records: an Array of objects with nested objects and
// arrays is written with JSON.stringify and read back with JSON.parse.
var records:Array = [];
for (var i:int = 0; i < 5000; i++) {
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
var textLength:int = 0;
var idSum:Number = 0, balanceSum:Number = 0, tagLength:int = 0;
for (var round:int = 0; round < 10; round++) {
    var text:String = JSON.stringify(records);
    textLength += text.length;
    var back:Array = JSON.parse(text) as Array;
    for (var k:int = 0; k < back.length; k++) {
        var record:Object = back[k];
        idSum += record.id;
        balanceSum += record.balance;
        tagLength += record.tags[1].length + record.address.city.length;
    }
}
trace(textLength, idSum, balanceSum, tagLength);
