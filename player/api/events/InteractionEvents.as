// The events of the soft keyboard, of input-method compositions and of
// context menus, and the names of what raised a soft keyboard.
package zarvel.events {
    import zarvel.display.InteractiveObject;

    public class SoftKeyboardTrigger {
        public static const CONTENT_TRIGGERED:String = "contentTriggered";
        public static const USER_TRIGGERED:String = "userTriggered";
    }

    // Every argument is required: the player always says what raised the
    // keyboard and for whom.
    public class SoftKeyboardEvent extends Event {
        public static const SOFT_KEYBOARD_ACTIVATE:String = "softKeyboardActivate";
        public static const SOFT_KEYBOARD_DEACTIVATE:String = "softKeyboardDeactivate";
        public static const SOFT_KEYBOARD_ACTIVATING:String = "softKeyboardActivating";

        private var m_relatedObject:InteractiveObject;
        private var m_triggerType:String;

        public function SoftKeyboardEvent(type:String, bubbles:Boolean, cancelable:Boolean,
                                          relatedObjectVal:InteractiveObject, triggerTypeVal:String) {
            super(type, bubbles, cancelable);
            // Through the setter, so that a subclass's override runs.
            this.relatedObject = relatedObjectVal;
            m_triggerType = triggerTypeVal;
        }
        public function get relatedObject():InteractiveObject { return m_relatedObject; }
        public function set relatedObject(value:InteractiveObject):void { m_relatedObject = value; }
        public function get triggerType():String { return m_triggerType; }
        override public function clone():Event {
            return new SoftKeyboardEvent(type, bubbles, cancelable, m_relatedObject, m_triggerType);
        }
        override public function toString():String {
            return formatToString("SoftKeyboardEvent", "type", "bubbles", "cancelable", "relatedObject",
                                  "triggerType");
        }
    }

    public class ContextMenuEvent extends Event {
        public static const MENU_ITEM_SELECT:String = "menuItemSelect";
        public static const MENU_SELECT:String = "menuSelect";

        private var m_mouseTarget:InteractiveObject;
        private var m_contextMenuOwner:InteractiveObject;
        private var m_isMouseTargetInaccessible:Boolean;

        public function ContextMenuEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                         mouseTarget:InteractiveObject = null,
                                         contextMenuOwner:InteractiveObject = null) {
            super(type, bubbles, cancelable);
            m_mouseTarget = mouseTarget;
            m_contextMenuOwner = contextMenuOwner;
        }
        public function get mouseTarget():InteractiveObject { return m_mouseTarget; }
        public function set mouseTarget(value:InteractiveObject):void { m_mouseTarget = value; }
        public function get contextMenuOwner():InteractiveObject { return m_contextMenuOwner; }
        public function set contextMenuOwner(value:InteractiveObject):void { m_contextMenuOwner = value; }
        public function get isMouseTargetInaccessible():Boolean { return m_isMouseTargetInaccessible; }
        public function set isMouseTargetInaccessible(value:Boolean):void { m_isMouseTargetInaccessible = value; }
        // The inaccessible flag is no constructor argument: a copy starts
        // without it.
        override public function clone():Event {
            return new ContextMenuEvent(type, bubbles, cancelable, m_mouseTarget, m_contextMenuOwner);
        }
        override public function toString():String {
            return formatToString("ContextMenuEvent", "type", "bubbles", "cancelable", "eventPhase", "mouseTarget",
                                  "contextMenuOwner");
        }
    }

    // The composition's client is any object that answers the input
    // method's questions; the player reads it back after the listeners of
    // "imeStartComposition" ran.
    public class IMEEvent extends TextEvent {
        public static const IME_COMPOSITION:String = "imeComposition";
        public static const IME_START_COMPOSITION:String = "imeStartComposition";

        private var m_imeClient:Object;

        public function IMEEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                 text:String = "", imeClient:Object = null) {
            super(type, bubbles, cancelable, text);
            m_imeClient = imeClient;
        }
        public function get imeClient():Object { return m_imeClient; }
        public function set imeClient(value:Object):void { m_imeClient = value; }
        override public function clone():Event { return new IMEEvent(type, bubbles, cancelable, text, imeClient); }
        override public function toString():String {
            return formatToString("IMEEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "imeClient");
        }
    }
}
