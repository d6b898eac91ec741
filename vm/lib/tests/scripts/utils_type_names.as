// The functions of zarvel.utils that describe types, as a library ported to
// a console program uses them: class names, base class names and the XML
// description with its alias.
import zarvel.utils.describeType;
import zarvel.utils.getQualifiedClassName;
import zarvel.utils.getQualifiedSuperclassName;
import zarvel.utils.ByteArray;
import zarvel.net.registerClassAlias;

class Shape {
    public var sides:int = 0;
}
class Square extends Shape {
    public var width:Number = 1;
    public function area():Number { return width * width; }
}

trace(getQualifiedClassName(new Square()), getQualifiedSuperclassName(new Square()));
trace(getQualifiedClassName(Square), getQualifiedSuperclassName(Square));
trace(getQualifiedClassName(new ByteArray()), getQualifiedSuperclassName(new ByteArray()));
trace(getQualifiedClassName(3), getQualifiedClassName(3.5), getQualifiedClassName("s"), getQualifiedClassName(null));
trace(getQualifiedSuperclassName(Object));
var d:XML = describeType(new Square());
trace(d.@name, d.@base, d.@alias.length());
trace(d.extendsClass.@type.toXMLString().split("\n").join(","));
var names:Array = [];
for each (var v:XML in d.variable)
    names.push(v.@name + ":" + v.@type);
names.sort();
trace(names.join(" "));
trace(d.method.@name);
registerClassAlias("geometry.Square", Square);
trace(describeType(new Square()).@alias, describeType(Square).@alias);
