// Strict mode: values of unrelated types are refused where a type is
// expected; numbers convert among themselves, anything to Boolean and
// Object, a class to its bases and interfaces, and a downcast is left to
// run time.
package {
    public class Object { public function Object(value:* = null) {} }
    public final class int {}
    public final class Number {}
    public final class String {}
    public final class Boolean {}
    public final dynamic class Date {}
    public interface IShape {}
}
package p {
    public class Base {}
    public class Sub extends Base implements IShape {}
    public final class Sealed {}
    public class Other {}
    public function takesString(s:String):void {}
    public function takesInt(i:int):void {}
    public function takesBase(b:Base):void {}
}
import p.*;
var i:int = 1;
var n:Number = 2.5;
var s:String = "x";
var flag:Boolean = true;
var b:Base = new Sub();
var sub:Sub = new Sub();
var s1:String = i;
var i1:int = s;
var other:Other = s;
s = n;
takesString(i);
takesInt(s);
takesBase(new Other());
function f():String { return i; }
var sealedShape:IShape = new Sealed();
function g():void {
    var local:String = flag;
    other = b;
}
var n1:Number = i;
var i2:int = n;
var n2:Number = flag;
var b1:Base = sub;
var sub1:Sub = b;
var shape:IShape = b;
var o:Object = s;
var any:* = s;
var flag2:Boolean = s;
var fromAny:String = any;
var fromObject:String = o;
takesBase(sub);
takesInt(n);
var now:String = Date(); // the current time as text
// A value made right there (new C(), a literal) is exactly of its class:
// where a class that is not one of its own is expected, the coercion
// cannot pass at run time.
var made:Sub = new Object();
var literal:Base = {};
var notShape:IShape = new Other();
var wrapped:Sub = new Object(sub); // new Object(v) answers v itself
var text:String = new Object();    // converted
var up:Object = new Other();
function makeBase():Base { return new Object(); }
takesBase({});
