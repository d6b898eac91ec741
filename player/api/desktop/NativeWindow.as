// NativeWindow: the window of the application's stage.
package zarvel.display {
    import zarvel.events.EventDispatcher;

    public class NativeWindow extends EventDispatcher {
        public static function get supportsMenu():Boolean { return false; }

        public function NativeWindow() { super(); }
        public function get menu():NativeMenu { return null; }
        public function get visible():Boolean { return false; }
    }
}
