// Less common forms of the language, in one place (compile only).
package misc {
    public namespace extra = "urn:extra";
    public class Base {
        public var x:int = 1;
        public static function get total():int { return 3; }
        public static function set total(v:int):void {}
        public function Base(...args) {}
    }
    public class Derived extends Base {
        extra var hidden:String = "h";
        public function Derived() { super(1, 2); }
        public function poke():void {
            super.x = 5;
            super.x += 2;
            super["x"]++;
        }
    }
}
import misc.*;
var xml:XML = <root xmlns:n="urn:n"><!-- c --><![CDATA[<raw>]]><?pi data?><a b="1" c={1 + 1}>t</a></root>;
var tag:String = "dyn";
var dyn:XML = <{tag} attr={tag}>{tag}</{tag}>;
trace(xml.@*, xml.*, xml..@b, xml.a.@["b"], xml.a.(@b == "1").@c);
delete xml.a.@b;
var ns:Namespace = new Namespace("urn:n");
trace(xml.ns::a, xml.*::a);
default xml namespace = ns;
var empty:Vector.<int> = new <int>[];
var any:Vector.<*> = new Vector.<*>();
trace(empty is Vector.<int>, any as Class, float(2.5));
var o:Object = {"quoted key": 1, 2: "two", plain: [1, , 3]};
o["quoted key"] += 1;
o.plain[1]++;
--o.plain[0];
var k:String;
for (k in o) {}
for (;;) { break; }
lbl: do { continue lbl; } while (false);
switch (k) {}
switch (k) { case "a": }
try { } finally { }
try { try { throw 1; } finally { trace("in"); } } catch (e:*) {}
function thrower():void { try { } finally { throw new Error("from finally"); } }
function restClosure(...r):Function { return function():int { return r.length + arguments.length; }; }
function withClosure(obj:Object):Function { with (obj) { return function():* { return a; }; } }
var d:Derived = new Derived();
d.extra::hidden = "seen";
trace(d.extra::hidden, Base.total, typeof nothingHere == "undefined");
Base.total = 4;
const LOCAL:int = 3;
var re:RegExp = /[/]\//g;
var cond:int = LOCAL > 2 ? (LOCAL > 5 ? 1 : 2) : 3;
for (var i:int = ("x" in o) ? 1 : 0; i < 2; i++) {}
var ünïcode:int = 1;
trace(void 0, ünïcode, cond, re.source);
