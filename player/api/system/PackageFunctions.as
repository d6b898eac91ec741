// The package function of zarvel.system that forwards to the player, and
// the player's error classes of zarvel.errors. (The functions of
// zarvel.utils that describe types are the VM's: vm/lib/Library.as.)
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
