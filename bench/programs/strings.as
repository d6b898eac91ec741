// String work on a generated CSV document: split into lines and fields,
// upper-case, search with indexOf, join the results back together.
var lines:Array = [];
for (var i:int = 0; i < 20000; i++)
    lines.push("id" + i + ",name" + (i * 7 % 1000) + ",city" + (i % 97) + ",note about item " + i + " in stock");
var document:String = lines.join("\n");

var matches:int = 0, positions:int = 0, joinedLength:int = 0;
for (var round:int = 0; round < 10; round++) {
    var rows:Array = document.split("\n");
    var names:Array = [];
    for (var r:int = 0; r < rows.length; r++) {
        var fields:Array = rows[r].split(",");
        var name:String = fields[1].toUpperCase();
        if (name.indexOf("NAME9") == 0)
            matches++;
        positions += fields[3].indexOf("item") + fields[2].lastIndexOf("y");
        names.push(name);
    }
    var joined:String = names.join(";");
    joinedLength += joined.length;
    positions += joined.indexOf("NAME999") + document.indexOf("city" + (round + 90), round * 1000);
}
trace(matches, positions, joinedLength);
