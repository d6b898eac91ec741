// The XML settings of the class object and the printed forms they choose.
var s:Object = XML.settings();
trace(s.ignoreComments, s.ignoreProcessingInstructions, s.ignoreWhitespace, s.prettyPrinting, s.prettyIndent);
var names:Array = [];
for (var k:String in XML.defaultSettings())
    names.push(k);
trace(names.sort().join(","));

var x:XML = <a><b><c>t</c></b><d/></a>;
trace(x.toXMLString());
XML.prettyIndent = 4;
trace(x.toXMLString());
XML.prettyPrinting = false;
trace(x.toXMLString());
XML.setSettings({prettyIndent: "8", prettyPrinting: true});
trace(XML.prettyIndent, XML.prettyPrinting);
XML.setSettings({prettyIndent: 4.7});
trace(XML.prettyIndent);
XML.setSettings();
s = XML.settings();
trace(s.ignoreComments, s.prettyPrinting, s.prettyIndent);

XML.ignoreWhitespace = false;
var spaced:XML = XML("<a> <b/> </a>");
trace(spaced.children().length());
XML.ignoreWhitespace = true;
trace(XML("<a> <b/> </a>").children().length());
XML.ignoreComments = false;
trace(XML("<a><!--c--></a>").children().length());
XML.ignoreComments = true;
trace(XML("<a><!--c--></a>").children().length());

// conversions
trace(XML().nodeKind(), XML(null).toXMLString() == "", XML(" <a/> ").name());
var copied:XML = new XML(x);
trace(copied == x, copied === x, XML(x) === x);
for each (var bad:String in ["<a/><b/>", "x<a/>", "<a>"]) {
    try {
        XML(bad);
        trace("parsed", bad);
    } catch (e:TypeError) {
        trace(bad, e.errorID);
    }
}
trace(JSON.stringify({v: <a/>}), JSON.stringify(<a/>));
// the prototype functions
trace(XML.prototype.toString(), XMLList.prototype.toString());
try {
    XML.prototype.children();
} catch (e:TypeError) {
    trace(e.errorID);
}
var protoNames:Array = [];
for (var p:String in XML.prototype)
    protoNames.push(p);
trace(protoNames.length);
var f:Function = XML.prototype.children;
trace(f.call(<r><c/></r>).length());
