// QName values and namespaces in E4X names.
var q:QName = new QName("local");
trace(q.localName, q.uri, q);
var n:QName = new QName(null, "free");
trace(n.uri, n, new QName("*").localName, new QName("*").uri);
var ns:Namespace = new Namespace("p", "http://example.org/p");
var qn:QName = new QName(ns, "item");
trace(qn.uri, qn.localName, qn.toString());
trace(new QName(undefined, "s") == new QName("s"), QName(qn) === qn, new QName(qn) === qn);
trace(new QName(ns, qn).localName, new QName(new Namespace("http://o"), qn).uri);
var pairs:Array = [];
for (var k:String in qn)
    pairs.push(k + "=" + qn[k]);
trace(pairs.join(" "));
var values:Array = [];
for each (var v:* in qn)
    values.push(v);
trace(values.join(" "));
trace(QName.length, QName.prototype.toString());

// namespaced access
var x:XML = <r xmlns:p="http://example.org/p"><p:item>in p</p:item><item>plain</item></r>;
trace(x.item.length(), x.ns::item, x.ns::*.length(), x[qn].length());
trace(x.*::item.length());
var el:XML = x.ns::item[0];
trace(el.name().uri, el.name().localName, el.namespace().prefix);
var att:XML = <a xmlns:p="http://example.org/p" p:k="1" k="2"/>;
trace(att.@ns::k, att.@k, att.@*::k.length(), att.attribute(new QName(ns, "k")));
att.@ns::added = "3";
trace(att.toXMLString());

// default xml namespace
function inDefault():String {
    default xml namespace = "http://example.org/d";
    var d:XML = <d><e/></d>;
    return d.name().uri + " " + d.e.length() + " " + d.e.name().uri;
}
trace(inDefault());
trace(<plain/>.name().uri == "");
