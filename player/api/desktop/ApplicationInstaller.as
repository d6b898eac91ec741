// Installing other applications, which this platform does not do: an
// install changes nothing and nothing reads as installed.
package zarvel.desktop {
    import zarvel.events.EventDispatcher;
    import zarvel.utils.ByteArray;

    public class ApplicationInstaller extends EventDispatcher {
        private var _strings:XML;
        private var _icon:ByteArray;

        public function ApplicationInstaller() { super(); }
        public function install(mode:String = "install_with_shortcuts"):void {}
        public function get isInstalled():Boolean { return false; }
        public static function stringsDigest(strings:XML):String { return null; }
        public static function iconDigest(icon:ByteArray):String { return null; }
    }

    public final class ApplicationInstallerMode {
        public static const INSTALL_ONLY:String = "install_only";
        public static const SHORTCUTS_ONLY:String = "shortcuts_only";
        public static const INSTALL_WITH_SHORTCUTS:String = "install_with_shortcuts";
        public function ApplicationInstallerMode() {}
    }
}
