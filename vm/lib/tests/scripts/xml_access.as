// E4X property access on XML and XMLList values: get, put, delete, the in
// operator, descendants, filters, indexes and enumeration.
var x:XML = <order id="7" state="open"><item sku="a1">Pen</item><item sku="b2">Ink</item><note>fragile</note></order>;

// get
trace(x.item.length(), x.item[0], x.item[1].@sku, x.@id, x.@*.length());
trace(x.*.length(), x.note, x.missing.length(), typeof x, typeof x.item);
trace(x[0] === x, x[1], "0" in x, "1" in x, "item" in x, "missing" in x);

// put: a string into an existing child replaces its content
x.note = "handle with care";
trace(x.note.toXMLString());
// put to a name with several children keeps the first only
var y:XML = <r><b>1</b><b>2</b><b>3</b></r>;
y.b = "only";
trace(y.toXMLString());
y.b = "";
trace(y.toXMLString());
// put to a missing name appends an element
y.c = "new";
trace(y.children().length(), y.c);
// attributes
y.@k = "v";
y.@k = "w";
trace(y.@k, y.@k.length());
var z:XML = <z a="1" b="2" c="3"/>;
z.@* = "s";
trace(z.toXMLString());
var w:XML = <w/>;
w.@list = <l><v>1</v><v>2</v><v>3</v></l>.v;
trace(w.@list);
// put an element copies it
var part:XML = <part>p</part>;
w.part = part;
part.appendChild("q");
trace(w.part.toXMLString(), part.toXMLString());

// delete
var d:XML = <d x="1" y="2"><b/><c/><b/></d>;
delete d.b;
trace(d.toXMLString());
delete d.@*;
trace(d.toXMLString());
trace(delete d[0], d.toXMLString());

// descendants, in document order, parents before their descendants
var tree:XML = <a><b id="1"><b id="2"/></b><c><b id="3"/></c></a>;
var ids:Array = [];
for each (var b:XML in tree..b)
    ids.push(b.@id);
trace(ids.join(","), tree..@id.length(), tree..*.length());

// filters
var people:XML = <people><p age="20" n="A"/><p age="40" n="B"/><p age="60" n="C"/></people>;
trace(people.p.(@age > 30).@n.toXMLString());
trace(people.p.(@n == "A").length(), people.p.(@age < 0).length());

// for-in and for-each over lists and XML
var names:Array = [];
for (var k:String in people.p)
    names.push(k);
trace(names.join(","));
var count:int = 0;
for each (var v:* in x)
    count++;
trace(count);

// indexed access on lists
var l:XMLList = people.p;
trace(l[0].@n, l[2].@n, l[3], l.length());

// value resolution: assigning through a missing child creates it
var r:XML = <r/>;
r.missing.c = "v";
trace(r.toXMLString());

// equality
trace(<a>1</a> == <a>1</a>, <a>1</a> == <a>2</a>, x.item[0] == "Pen", new XMLList() == undefined);
var same:XML = x.item[0];
trace(same === x.item[0], x.item[0] === x.item[1]);

// + on XML values joins them into a list
var joined:XMLList = <a/> + <b/>;
trace(joined.length(), joined.toXMLString());
trace("text " + <a>1</a>);
