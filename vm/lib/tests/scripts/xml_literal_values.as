// Values placed between the tags of an XML literal: XML and XMLList values
// become child elements, anything else becomes escaped text.
var child:XML = <b id="1">inner</b>;
var pair:XMLList = <><b>one</b><b>two</b></>;
var values:Array = [child, pair, "<b>x & y</b>", 2.5, <c/>, null];
function show(x:*):void {
    var a:XML = <a>{x}</a>;
    trace(a.b.length(), a.children().length(), a.toXMLString());
}
for (var round:int = 0; round < 2; round++)
    for (var i:int = 0; i < values.length; i++)
        show(values[i]);
var nested:XML = <root><item>{child}</item>{pair}</root>;
trace(nested.item.b.@id, nested.b.length(), nested..b.length());
