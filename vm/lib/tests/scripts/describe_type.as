// describeType of sample classes, read back through E4X: the type element,
// its bases, interface, constructor, members and the factory of a class.
import orvane.describeType;
import orvane.describeTypeJSON;
import orvane.INCLUDE_TRAITS;
import orvane.INCLUDE_BASES;
import orvane.USE_ITRAITS;

interface IShape { function area():Number; }
class Shape { public var label:String; }
class Circle extends Shape implements IShape {
    public static const UNIT:Number = 1;
    public var r:Number;
    public const kind:String = "circle";
    public function Circle(r:Number, scale:Number = 1) {}
    public function area():Number { return r * r * 3; }
    public function get diameter():Number { return 2 * r; }
    public function set diameter(d:Number):void { r = d / 2; }
    public function grow(by:Number, twice:Boolean = false):void {}
}

var instance:XML = describeType(new Circle(1));
trace(instance.@name, instance.@base, instance.@isDynamic, instance.@isFinal, instance.@isStatic);
trace("extends", instance.extendsClass.length(), instance.extendsClass[0].@type, instance.extendsClass[1].@type);
trace("implements", instance.implementsInterface.@type);
trace("constructor", instance.constructor.parameter.length(), instance.constructor.parameter[1].@optional);
trace("constants", instance.constant.@name, instance.constant.@type);
trace("variables", instance.variable.length(), instance.variable.(@name == "r").@type);
trace("accessor", instance.accessor.@name, instance.accessor.@access, instance.accessor.@declaredBy);
var grow:XMLList = instance.method.(@name == "grow");
trace("method", grow.@returnType, grow.parameter.length(), grow.parameter[0].@index, grow.parameter[1].@optional);
trace("factory", instance.factory.length());

var cls:XML = describeType(Circle);
trace(cls.@name, cls.@base, cls.@isStatic);
trace("static", cls.constant.@name);
trace("factory", cls.factory.@type, cls.factory.method.length() == instance.method.length());
trace("factory last", cls.children()[cls.children().length() - 1].name());

trace(describeType(undefined).@name, describeType(null).@name, describeType(5).@name, describeType("s").@name);
trace("no itraits for an instance", describeTypeJSON(new Circle(1), INCLUDE_TRAITS | INCLUDE_BASES | USE_ITRAITS));
try {
    describeType(1, INCLUDE_BASES);
} catch (e:TypeError) {
    trace("without traits", e.errorID);
}

// Metadata of an accessor's getter and setter each appear once.
class Labelled {
    [Bindable] public function get title():String { return ""; }
    public function set title(t:String):void {}
    [Inspectable(kind="a")] public function set hue(h:int):void {}
    [Deprecated] public function get hue():int { return 0; }
}
var labelled:XML = describeType(new Labelled());
trace("title metadata", labelled.accessor.(@name == "title").metadata.@name);
trace("hue metadata", labelled.accessor.(@name == "hue").metadata.length(),
      labelled.accessor.(@name == "hue").metadata.(@name == "Inspectable").length(),
      labelled.accessor.(@name == "hue").metadata.(@name == "Deprecated").length());
