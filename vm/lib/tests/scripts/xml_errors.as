// E4X failures end in the errors of their ids; hostile shapes do not crash.
function check(what:String, f:Function):void {
    try {
        f();
        trace(what, "ok");
    } catch (e:Error) {
        trace(what, e.errorID);
    }
}
var x:XML = <a><b/></a>;
check("indexed put", function():void { x[1] = <c/>; });
check("list put", function():void { (x.* + x.*).b = "v"; });
check("cycle child", function():void { x.b.appendChild(x); });
check("cycle self", function():void { x.appendChild(x); });
check("cycle list", function():void { x.b[0].insertChildAfter(null, x); });
check("cycle replace", function():void { x.b[0].replace(0, x); });
var list:XMLList = x.b;
check("cycle list index", function():void { list[0] = x; });
check("second root", function():void { XML("<a/><b/>"); });
check("bad markup", function():void { XML("<a><b></a>"); });
check("unbound prefix", function():void { XML("<p:a/>"); });
check("invalid name", function():void { x.setLocalName("1x"); });
check("not a function", function():void { x.b(); });
check("null xml", function():void { XML(null).toXMLString(); });
check("undefined name", function():void { x.attribute(undefined); });
trace(x.toXMLString());

// assignments with no parent to work on are ignored
var orphanAttributes:XMLList = new XMLList();
check("attribute list append", function():void { orphanAttributes[0] = "v"; });
var lone:XMLList = x.@none;
check("attribute target", function():void { lone[0] = "v"; });
trace(x.@none);
var host:XML = <h k="1"/>;
var detached:XML = host.@k[0];
delete host.@k;
var joined:XMLList = new XMLList() + detached;
check("attribute target without object", function():void { joined[3] = "v"; });
trace(joined.length(), detached.parent());
var attr:XML = <a k="1"/>;
var a:XMLList = attr.@k;
delete attr.@k;
check("attribute without parent", function():void { a[0] = "2"; });
trace(attr.toXMLString(), a.length());

// deep and wide documents
XML.prettyPrinting = false;
var deep:String = "";
for (var i:int = 0; i < 20000; i++)
    deep += "<d>";
for (i = 0; i < 20000; i++)
    deep += "</d>";
var dx:XML = XML(deep);
trace(dx..d.length(), dx.copy()..d.length(), dx.toXMLString().length);
dx.normalize();
var wide:XML = <w/>;
for (i = 0; i < 2000; i++)
    wide.appendChild(<c/>);
trace(wide.children().length(), wide.c.length());
