// The methods of XML: children and attributes, insertion and replacement,
// names and namespaces, normalize, kinds and contents.
var x:XML = <top a="1"><one>1</one><two>2</two><!-- c --><?pi data?>text</top>;
trace(x.children().length(), x.attributes().length(), x.attribute("a"), x.child("two"), x.child(0).toXMLString());
trace(x.child(5).length(), x.elements().length(), x.elements("one").toXMLString(), x.text());
trace(x.childIndex(), x.two.childIndex(), x.nodeKind(), x.@a.nodeKind(), x.text()[0].nodeKind());
trace(x.localName(), x.name(), x.hasComplexContent(), x.hasSimpleContent(), x.one.hasSimpleContent());
trace(x.one.parent() === x, x.parent(), x.copy() == x, x.copy() === x, x.contains(x.copy()));

// insertion
var e:XML = <e><m/></e>;
e.appendChild(<last/>);
e.prependChild(<first/>);
e.insertChildAfter(e.m[0], <afterM/>);
e.insertChildBefore(e.m[0], <beforeM/>);
e.insertChildAfter(null, <veryFirst/>);
e.insertChildBefore(null, <veryLast/>);
trace(e.toXMLString());
trace(e.insertChildAfter(<stranger/>, <x/>), e.children().length());
e.appendChild("tail text");
trace(e.children()[e.children().length() - 1].nodeKind());
// an appended node that already has a parent moves
var from:XML = <from><k/></from>;
var to:XML = <to/>;
to.appendChild(from.k[0]);
trace(from.toXMLString(), to.toXMLString());

// replace and setChildren
var r:XML = <r><a/><b/><a/></r>;
r.replace("a", <z/>);
trace(r.toXMLString());
r.replace(0, <y/>);
trace(r.toXMLString());
r.replace("nothing", <n/>);
trace(r.toXMLString());
r.replace("*", <only/>);
trace(r.toXMLString());
r.setChildren(<c1/> + <c2/>);
trace(r.toXMLString());

// names
var n:XML = <n at="v"/>;
n.setLocalName("renamed");
trace(n.toXMLString());
n.setName("again");
trace(n.name(), n.localName());
var ns:Namespace = new Namespace("p", "http://example.org/p");
n.setNamespace(ns);
trace(n.toXMLString(), n.namespace().uri, n.namespace("p").uri, n.namespace("nope"));
n.addNamespace(new Namespace("q", "http://example.org/q"));
trace(n.namespaceDeclarations().length, n.inScopeNamespaces().length);
n.removeNamespace(new Namespace("q", "http://example.org/q"));
trace(n.namespaceDeclarations().length);
trace(<plain/>.inScopeNamespaces().length, <plain/>.namespace().uri == "");
var t:XML = <t>text</t>;
t.text()[0].setName("ignored");
trace(t.toXMLString());
try {
    n.setName("not a name");
} catch (err:TypeError) {
    trace(err.errorID);
}

// normalize
var m:XML = <m><a/></m>;
m.appendChild("x");
m.appendChild("y");
m.a.appendChild("in");
m.a.appendChild(" ");
m.a.appendChild("side");
trace(m.children().length(), m.a.children().length());
m.normalize();
trace(m.children().length(), m.a.children().length(), m.toXMLString());

// processing instructions and comments survive only without the ignore settings
XML.ignoreComments = false;
XML.ignoreProcessingInstructions = false;
var kept:XML = <k><!-- note --><?go fast?><?stop now?></k>;
trace(kept.comments().length(), kept.processingInstructions().length(), kept.processingInstructions("go").toXMLString());
XML.setSettings();

// String methods on simple content
var s:XML = <s>Hello</s>;
trace(s.toUpperCase(), s.charAt(1));
