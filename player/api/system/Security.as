// Security: the script's side of the player's sandbox model. It admits other
// domains to the caller's content, asks for policy files, tells the caller's
// sandbox type, holds the two legacy switches, and carries calls between
// sandboxes by copying their arguments and results. Static only; the two
// companion classes hold the names of the settings panels and privileges.
package zarvel.system {
    [native(cls="SecurityClass", methods="auto")]
    public final class Security {
        public static const REMOTE:String = "remote";
        public static const LOCAL_WITH_FILE:String = "localWithFile";
        public static const LOCAL_WITH_NETWORK:String = "localWithNetwork";
        public static const LOCAL_TRUSTED:String = "localTrusted";
        public static const APPLICATION:String = "application";

        public static native function allowDomain(...domains):void;
        public static native function allowInsecureDomain(...domains):void;
        public static native function loadPolicyFile(url:String):void;
        public static native function get exactSettings():Boolean;
        public static native function set exactSettings(value:Boolean):void;
        public static native function get disableRAZ1Loading():Boolean;
        public static native function set disableRAZ1Loading(value:Boolean):void;
        public static native function get sandboxType():String;
        public static native function get pageDomain():String;
        public static native function showSettings(panel:String = "default"):void;

        // Copies args from the calling code's top level into that of the
        // global object toplevel, as a new Array of toplevel's; null when
        // toplevel is not an object or args is null.
        public static native function duplicateSandboxBridgeInputArguments(toplevel:Object, args:Array):Array;
        // Copies arg from the top level of the global object toplevel into
        // the calling code's; null when toplevel is not an object.
        public static native function duplicateSandboxBridgeOutputArgument(toplevel:Object, arg:*):*;

        // A function of this top level that calls targetFunc on targetObj in
        // srcToplevel's: its arguments go over into srcToplevel's top level,
        // and its result, or what it throws, comes back into this one. The
        // bridge makes it in the receiving side's top level (destToplevel's),
        // so both copies run between the two sides of the bridge.
        public static function createSandboxBridgeProxyFunction(targetFunc:Object, targetObj:Object,
                                                                srcToplevel:Object, destToplevel:Object):Object {
            return function(...args):* {
                var copies:Array = duplicateSandboxBridgeInputArguments(srcToplevel, args);
                var result:*;
                try {
                    result = targetFunc.apply(targetObj, copies);
                } catch (thrown:*) {
                    throw duplicateSandboxBridgeOutputArgument(srcToplevel, thrown);
                }
                return duplicateSandboxBridgeOutputArgument(srcToplevel, result);
            };
        }
    }

    public final class SecurityPanel {
        public static const DEFAULT:String = "default";
        public static const PRIVACY:String = "privacy";
        public static const LOCAL_STORAGE:String = "localStorage";
        public static const MICROPHONE:String = "microphone";
        public static const CAMERA:String = "camera";
        public static const DISPLAY:String = "display";
        public static const SETTINGS_MANAGER:String = "settingsManager";
    }

    public class SecurityPrivilege {
        public static const FILE:* = "file";
        public static const FILE_READ:* = "fileRead";
        public static const FILE_WRITE:* = "fileWrite";
        public static const FILE_APPSTORE:* = "fileAppstore";
        public static const FILE_PATHACCESS:* = "filePathAccess";
        public static const FILE_TEMP:* = "fileTemp";
        public static const FILE_WRITE_RESOURCE:* = "fileWriteResource";
        public static const HTTP_ALL:* = "httpAll";
        public static const HTML:* = "html";
        public static const WINDOW:* = "window";
        public static const SCREEN:* = "screen";
    }
}
