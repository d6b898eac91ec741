// Edge cases of E4X values: the any-name put, namespace() argument counts,
// private-use URI marks, XML values as a list of one, string conversions.
var x:XML = <x><a/><b/>t</x>;
x.* = "s";
trace(x.toXMLString(), x.children().length());
var empty:XML = <e/>;
empty.* = "s";
trace(empty.toXMLString(), empty.children()[0].nodeKind());

var n:XML = <n xmlns:p="urn:p"/>;
trace(n.namespace(), n.namespace(undefined), n.namespace("p"));
trace(new QName("urn:v\uE001", "l").toString(), new QName("\uE001", "l").toString());

trace(x.length(), x[0] == x, x.hasOwnProperty(0), x.propertyIsEnumerable("0"), x.propertyIsEnumerable(1));
var k:Array = [];
for (var name:String in x)
    k.push(name);
trace(k.join(","));

// string values
var mixed:XML = <m>a<i>b</i>c</m>;
trace(String(mixed.i), mixed.text().toString(), mixed.hasSimpleContent());
trace(String(<s>one &amp; two</s>), <s a="x&amp;y"/>.@a, <c><![CDATA[<raw>]]></c>.toString());
var attrs:XMLList = <a p="1" q="2"/>.@*;
trace(attrs.toString(), attrs.toXMLString());

// a list whose only item has simple content answers calls of String methods
var single:XMLList = <r><v>abc</v></r>.v;
trace(single.toUpperCase(), single.length());

// isXMLName
trace(isXMLName("a1"), isXMLName("1a"), isXMLName("_x.y-z"), isXMLName(""), isXMLName(null));

// typeof and the in operator on lists
var list:XMLList = <r><a/><a/></r>.a;
trace(typeof list, 0 in list, 2 in list, "a" in list);

// attributes put among children become texts holding their values
var holder:XML = <h/>;
holder.appendChild(<a k="1" j="2"/>.@*);
holder.prependChild(<a k="0"/>.@k);
trace(holder.children().length(), holder.text().length(), holder.toString());
