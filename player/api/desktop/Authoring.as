// The authoring tool's classes, which only the authoring tool offers:
// neither can be made, and every member refuses after its null checks.
package korvani.utils {
    import zarvel.errors.IllegalOperationError;

    public final class XMLUI {
        public function XMLUI() { Error.throwError(ArgumentError, 2012, "XMLUI"); }
        public static function getProperty(name:String):String { return Error.throwError(IllegalOperationError, 2013); }
        public static function setProperty(name:String, value:String):void {
            Error.throwError(IllegalOperationError, 2013);
        }
        public static function accept():void { Error.throwError(IllegalOperationError, 2013); }
        public static function cancel():void { Error.throwError(IllegalOperationError, 2013); }
    }

    public final class CustomActions {
        public function CustomActions() { Error.throwError(ArgumentError, 2012, "CustomActions"); }
        public static function installActions(name:String, data:String):void {
            if (name == null)
                Error.throwError(TypeError, 2007, "name");
            if (data == null)
                Error.throwError(TypeError, 2007, "data");
            Error.throwError(IllegalOperationError, 2013);
        }
        public static function uninstallActions(name:String):void {
            if (name == null)
                Error.throwError(TypeError, 2007, "name");
            Error.throwError(IllegalOperationError, 2013);
        }
        public static function getActions(name:String):String {
            if (name == null)
                Error.throwError(TypeError, 2007, "name");
            return Error.throwError(IllegalOperationError, 2013);
        }
        public static function get actionsList():Array { return Error.throwError(IllegalOperationError, 2013); }
    }
}
