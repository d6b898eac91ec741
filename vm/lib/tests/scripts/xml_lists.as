// XMLList: conversions, construction, one-item methods, indexed assignment
// and deletion, normalize, parent.
var empty:XMLList = new XMLList();
trace(empty.length(), XMLList("").length(), XMLList().length(), XMLList(null).length());
var two:XMLList = XMLList("<a>1</a><b>2</b>");
trace(two.length(), two[1].name());
var literal:XMLList = <><p/><q/></>;
trace(literal.length(), literal.toXMLString());
trace(XMLList(two) === two, new XMLList(two) === two, new XMLList(two).length());
var one:XMLList = XMLList(<solo>s</solo>);
trace(one.length(), one.name(), one == "s", one.toString());

// one-item methods on lists of other lengths
try {
    two.name();
} catch (e:TypeError) {
    trace(e.errorID);
}
try {
    two.b = "x";
} catch (e:TypeError) {
    trace(e.errorID);
}

// indexed assignment appends to the list and into the tree
var doc:XML = <doc><i>1</i><i>2</i><j/></doc>;
var items:XMLList = doc.i;
items[items.length()] = <i>3</i>;
trace(doc.toXMLString());
trace(items.length());
items[0] = "one";
trace(doc.i[0].toXMLString());
delete items[1];
trace(doc.toXMLString(), items.length());

// list queries
var list:XMLList = <r><a x="1"><c/></a><b x="2">t</b></r>.*;
trace(list.attributes().length(), list.@x.toXMLString(), list.children().length(), list.text());
trace(list.elements().length(), list.descendants().length(), list.hasComplexContent(), list.hasSimpleContent());
trace(list.contains(<b x="2">t</b>), list.copy().length(), list.parent().name());
trace(list.propertyIsEnumerable(0.5), list.propertyIsEnumerable(2), list.hasOwnProperty("c"));
var mixed:XMLList = <a/> + <b/>;
trace(mixed.parent());

// normalize on a list
var texts:XML = <t><u/></t>;
texts.appendChild("a");
texts.appendChild("b");
var tl:XMLList = texts.text();
trace(tl.length());
tl.normalize();
trace(tl.length(), tl[0], texts.children().length());
