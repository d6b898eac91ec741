// XML and XMLList literals with embedded expressions, and the E4X operators.
var name:String = "Bob";
var x:XML = <person id={42} role="admin"><name>{name}</name><age>30</age></person>;
trace(x.@id, x.@role, x.name, x.age);
var people:XML = <people><p age="20">A</p><p age="40">B</p></people>;
trace(people.p.(@age > 30));
trace(people..p.length());
var list:XMLList = <><a/><b/></>;
trace(list.length());
function withDefault():String {
    default xml namespace = "http://example.org/ns";
    var y:XML = <item/>;
    return y.namespace().uri;
}
trace(withDefault());
