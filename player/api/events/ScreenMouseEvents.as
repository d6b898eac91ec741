// The mouse events of the screen and of drag and drop with the system.
package zarvel.events {
    import zarvel.desktop.Clipboard;
    import zarvel.display.InteractiveObject;

    // A pointer event in screen coordinates; its local point is 0, 0.
    public class ScreenMouseEvent extends MouseEvent {
        public static const CLICK:String = MouseEvent.CLICK;
        public static const MOUSE_DOWN:String = MouseEvent.MOUSE_DOWN;
        public static const MOUSE_UP:String = MouseEvent.MOUSE_UP;
        public static const RIGHT_CLICK:String = MouseEvent.RIGHT_CLICK;
        public static const RIGHT_MOUSE_DOWN:String = MouseEvent.RIGHT_MOUSE_DOWN;
        public static const RIGHT_MOUSE_UP:String = MouseEvent.RIGHT_MOUSE_UP;

        private var m_screenX:Number;
        private var m_screenY:Number;

        public function ScreenMouseEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                         screenX:Number = NaN, screenY:Number = NaN, ctrlKey:Boolean = false,
                                         altKey:Boolean = false, shiftKey:Boolean = false,
                                         buttonDown:Boolean = false, commandKey:Boolean = false,
                                         controlKey:Boolean = false) {
            super(type, bubbles, cancelable, 0, 0, null, ctrlKey, altKey, shiftKey, buttonDown, 0, commandKey,
                  controlKey, 0);
            m_screenX = screenX;
            m_screenY = screenY;
        }
        public function get screenX():Number { return m_screenX; }
        public function get screenY():Number { return m_screenY; }
        override public function clone():Event {
            return new ScreenMouseEvent(type, bubbles, cancelable, m_screenX, m_screenY, ctrlKey, altKey, shiftKey,
                                        buttonDown, commandKey, controlKey);
        }
        override public function toString():String {
            return formatToString("ScreenMouseEvent", "type", "bubbles", "cancelable", "screenX", "screenY",
                                  "ctrlKey", "altKey", "shiftKey", "buttonDown", "commandKey", "controlKey");
        }
    }

    // Drag and drop between the application and the system. The button is
    // held for every drag event but the drop and the end of the drag; the
    // control key of the platform is controlKey, ctrlKey stays false.
    public class NativeDragEvent extends MouseEvent {
        public static const NATIVE_DRAG_ENTER:String = "nativeDragEnter";
        public static const NATIVE_DRAG_OVER:String = "nativeDragOver";
        public static const NATIVE_DRAG_DROP:String = "nativeDragDrop";
        public static const NATIVE_DRAG_EXIT:String = "nativeDragExit";
        public static const NATIVE_DRAG_START:String = "nativeDragStart";
        public static const NATIVE_DRAG_UPDATE:String = "nativeDragUpdate";
        public static const NATIVE_DRAG_COMPLETE:String = "nativeDragComplete";

        public var clipboard:Clipboard;
        // The drag options the source allows (copy, link, move).
        public var allowedActions:Object;
        public var dropAction:String;

        public function NativeDragEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = true,
                                        localX:Number = NaN, localY:Number = NaN,
                                        relatedObject:InteractiveObject = null, clipboard:Clipboard = null,
                                        allowedActions:Object = null, dropAction:String = null,
                                        controlKey:Boolean = false, altKey:Boolean = false,
                                        shiftKey:Boolean = false, commandKey:Boolean = false) {
            super(type, bubbles, cancelable, localX, localY, relatedObject, false, false, false, false, 0, false,
                  false, 0);
            this.buttonDown = type != NATIVE_DRAG_DROP && type != NATIVE_DRAG_COMPLETE;
            this.clipboard = clipboard;
            this.allowedActions = allowedActions;
            this.dropAction = dropAction;
            this.controlKey = controlKey;
            this.altKey = altKey;
            this.shiftKey = shiftKey;
            this.commandKey = commandKey;
        }
        override public function clone():Event {
            return new NativeDragEvent(type, bubbles, cancelable, localX, localY, relatedObject, clipboard,
                                       allowedActions, dropAction, controlKey, altKey, shiftKey, commandKey);
        }
        override public function toString():String {
            return formatToString("NativeDragEvent", "type", "bubbles", "cancelable", "localX", "localY", "stageX",
                                  "stageY", "relatedObject", "clipboard", "allowedActions", "dropAction",
                                  "controlKey", "altKey", "shiftKey", "commandKey");
        }
    }
}
