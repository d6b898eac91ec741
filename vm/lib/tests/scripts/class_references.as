// A value typed Class is some class object: its static members and dynamic
// properties are found at run time.
class Plugin {
    public static const VERSION:String = "1.2";
    public static var count:int = 0;
    public static function make():Plugin { count++; return new Plugin(); }
}
class Other {
    public static const VERSION:String = "2.0";
}
function versionOf(c:Class):String { return c.VERSION; }
var cls:Class = Plugin;
trace(cls.VERSION, cls.make() is Plugin, cls.count);
cls.count = 10;
trace(Plugin.count);
cls.note = "added";
trace(cls.note, Plugin["note"]);
trace(versionOf(Plugin), versionOf(Other), cls.missing);
var made:Object = new cls();
trace(made is Plugin);
