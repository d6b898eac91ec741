// The package functions of zarvel.system and zarvel.utils that forward to
// the player and to the builtin library, and the player's error classes of
// zarvel.errors.
package zarvel.system {
    // Hands the command and its argument text to the player's host.
    public function fscommand(command:String, args:String = ""):void {
        FSCommand._fscommand(command, args);
    }

    [native(cls="FSCommandClass", methods="auto")]
    public final class FSCommand {
        public static native function _fscommand(command:String, args:String):void;
    }
}

package zarvel.utils {
    // The description of the value's type with every section, with the
    // alias its class is registered under (registerClassAlias) as the
    // root's attribute "alias".
    public function describeType(value:*):XML {
        var description:XML = orvane.describeType(value, orvane.ZARVEL10_FLAGS);
        var alias:* = getAliasName(value);
        if (alias !== null && alias !== undefined)
            description.@alias = alias;
        return description;
    }

    public function getQualifiedClassName(value:*):String {
        return orvane.getQualifiedClassName(value);
    }

    public function getQualifiedSuperclassName(value:*):String {
        return orvane.getQualifiedSuperclassName(value);
    }

    // The alias of the value's class (of a class: its instances'), or null.
    internal native function getAliasName(value:*):String;
}

package zarvel.errors {
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class PermissionError extends Error {
        prototype.name = "PermissionError";
        public function PermissionError(message:String, id:int) {
            super(message, id);
            name = prototype.name;
        }
        public function toString():String {
            return "PermissionError: '" + message + "'";
        }
    }
}
