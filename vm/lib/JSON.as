// JSON: the script half checks the arguments, turns `space` into the
// indentation gap and an array replacer into the list of member names, and
// runs the reviver; the natives parse and write.
package {
    [native(cls="JSONClass", instance="ScriptObject", methods="auto")]
    public final class JSON {
        private static native function parseCore(text:String):Object;
        private static native function stringifySpecializedToString(value:Object, propertyList:Array,
                                                                    replacer:Function, gap:String):String;
        // TypeError 1131.
        private static native function throwReplacerError():void;

        public function JSON() {}

        // A null text is SyntaxError 1132. With a reviver, every member is
        // offered to it bottom-up, the root last under the empty name.
        public static function parse(text:String, reviver:Function = null):Object {
            var unfiltered:Object = parseCore(text);
            if (reviver === null)
                return unfiltered;
            var holder:Object = new Object();
            holder[""] = unfiltered;
            return walk(reviver, holder, "");
        }

        public static function stringify(value:Object, replacer:* = null, space:* = null):String {
            if (replacer !== null && !(replacer is Function) && !(replacer is Array))
                throwReplacerError();
            var gap:String = "";
            if (space is String) {
                gap = space;
                if (gap.length > 10)
                    gap = gap.substring(0, 10);
            } else if (space is Number) {
                var n:Number = Math.floor(space);
                for (var i:int = 0; i < n && i < 10; i++)
                    gap += " ";
            }
            if (replacer is Array)
                return stringifySpecializedToString(value, computePropertyList(replacer), null, gap);
            return stringifySpecializedToString(value, null, replacer as Function, gap);
        }

        // The reviver walk: members bottom-up (array elements by index, then
        // the names a for-in loop yields while they are own properties), an
        // undefined answer deleting the member; the holder's member last.
        private static function walk(reviver:Function, holder:Object, name:String):* {
            var value:Object = holder[name];
            if (value is Array) {
                var a:Array = value as Array;
                for (var i:uint = 0; i < a.length; i++) {
                    var r:* = walk(reviver, a, String(i));
                    if (r === undefined)
                        delete a[i];
                    else
                        a[i] = r;
                }
            } else if (value !== null && typeof value == "object") {
                for (var k:String in value) {
                    if (!value.hasOwnProperty(k))
                        break;
                    var m:* = walk(reviver, value, k);
                    if (m === undefined)
                        delete value[k];
                    else
                        value[k] = m;
                }
            }
            return reviver.call(holder, name, value);
        }

        // The names of an array replacer: its own String and number
        // elements as texts, each once, in order.
        private static function computePropertyList(list:Array):Array {
            var result:Array = [];
            var seen:Object = {};
            for (var i:uint = 0; i < list.length; i++) {
                if (!list.hasOwnProperty(i))
                    continue;
                var e:* = list[i];
                if (e is String || e is Number) {
                    var name:String = String(e);
                    if (!seen.hasOwnProperty(name)) {
                        seen[name] = true;
                        result.push(name);
                    }
                }
            }
            return result;
        }
    }
}
