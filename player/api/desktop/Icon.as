// The application's icons in the operating system: a list of bitmaps, and
// the interactive icons of the dock, the notification area and a window.
// This platform has neither a dock nor a notification area and shows no
// window icon: no platform icon stands behind any of them, so their
// bitmaps, tooltips and menus reach nothing and their sizes read 0.
package zarvel.desktop {
    import zarvel.display.NativeMenu;
    import zarvel.errors.IllegalOperationError;
    import zarvel.events.EventDispatcher;

    public class Icon extends EventDispatcher {
        private var _bitmaps:Array;

        public function Icon() { super(); }
        public function get bitmaps():Array { return _bitmaps; }
        public function set bitmaps(value:Array):void { _bitmaps = value; }
    }

    // An icon that has a size: its subclasses answer for it.
    public class InteractiveIcon extends Icon {
        public function InteractiveIcon() { super(); }
        override public function get bitmaps():Array {
            Error.throwError(IllegalOperationError, 2071);
            return null;
        }
        override public function set bitmaps(value:Array):void { Error.throwError(IllegalOperationError, 2071); }
        public function get width():int {
            Error.throwError(IllegalOperationError, 2071);
            return 0;
        }
        public function get height():int {
            Error.throwError(IllegalOperationError, 2071);
            return 0;
        }
    }

    // The dock's icon: without a platform icon its bitmaps are not kept,
    // it has no menu and it does not bounce.
    public class DockIcon extends InteractiveIcon {
        private var _menu:NativeMenu;

        public function DockIcon() { super(); }
        override public function get bitmaps():Array { return new Array(); }
        override public function set bitmaps(value:Array):void {}
        override public function get width():int { return 0; }
        override public function get height():int { return 0; }
        public function get menu():NativeMenu { return _menu; }
        public function set menu(value:NativeMenu):void {}
        public function bounce(priority:String = "informational"):void {}
    }

    // The notification area's icon: it keeps its tooltip; bitmaps and menu
    // are not kept without a platform icon.
    public class SystemTrayIcon extends InteractiveIcon {
        public static const MAX_TIP_LENGTH:Number = 63;
        private var _menu:NativeMenu;
        private var _tooltip:String;

        public function SystemTrayIcon() { super(); }
        override public function get bitmaps():Array { return new Array(); }
        override public function set bitmaps(value:Array):void {}
        override public function get width():int { return 0; }
        override public function get height():int { return 0; }
        public function get tooltip():String { return _tooltip; }
        public function set tooltip(value:String):void { _tooltip = value; }
        public function get menu():NativeMenu { return _menu; }
        public function set menu(value:NativeMenu):void {}
    }

    // A window's icon: it keeps the array it is given.
    public class NativeWindowIcon extends InteractiveIcon {
        private var _windowBitmaps:Array;

        public function NativeWindowIcon() { super(); }
        override public function get bitmaps():Array { return _windowBitmaps; }
        override public function set bitmaps(value:Array):void { _windowBitmaps = value; }
        override public function get width():int { return 0; }
        override public function get height():int { return 0; }
    }
}
