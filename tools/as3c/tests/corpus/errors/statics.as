// Strict mode: a class object has its class's own statics, what every
// Class and Object has, and the Object prototype's functions; any other
// name through a class is a misspelling (statics are not inherited).
package {
    public dynamic class Object {
        public function hasOwnProperty(name:String):Boolean { return false; }
    }
    public final class Class {
        public function get prototype():* { return null; }
    }
    public final class Number {}
    public final class String {}
    public final class Boolean {}
    public dynamic class Array {}
    public final class Math {
        public static const PI:Number = 3.14;
        public static function sqrt(x:Number):Number { return x; }
    }
}
package pools.events {
    public class Event {
        public static const ADDED:String = "added";
    }
    public class MouseEvent extends Event {
        public static const CLICK:String = "click";
    }
}
package {
    import pools.events.MouseEvent;
    public class Pump {
        public static var rate:Number = 1;
        public static function start():void {}
        public function run():void {
            var both:Array = [Pump.rate, Pump.raet, Pump.start(), Pump.strat()];
            Pump.rat = 2;
        }
    }
}
import pools.events.MouseEvent;
var root:Number = Math.sqr(4);
var pi:Number = Math.PI + Math.Pi;
var click:String = MouseEvent.CLICK + MouseEvent.CLIKC;
var added:String = MouseEvent.ADDED;
var whole:String = pools.events.MouseEvent.CLIKC;
// What every class object has.
var proto:* = Math.prototype;
var text:String = Math.toString();
var own:Boolean = Pump.hasOwnProperty("rate") && Pump.propertyIsEnumerable("rate");
var maker:* = Pump.constructor;
var dynamic:* = Pump["anything"];
