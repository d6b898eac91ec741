// The pointer, key and text events. Their state is script variables; the
// constructors store every value through its setter.
package zarvel.events {
    import zarvel.display.InteractiveObject;

    [native(cls="TextEventClass", instance="TextEventObject", methods="auto")]
    public class TextEvent extends Event {
        public static const LINK:String = "link";
        public static const TEXT_INPUT:String = "textInput";

        private var m_text:String;

        public function TextEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, text:String = "") {
            super(type, bubbles, cancelable);
            m_text = text;
        }
        public function get text():String { return m_text; }
        public function set text(value:String):void { m_text = value; }
        // Takes the source's key record, when it has one.
        public native function copyNativeData(source:TextEvent):void;
        override public function clone():Event {
            var copy:TextEvent = new TextEvent(type, bubbles, cancelable, m_text);
            copy.copyNativeData(this);
            return copy;
        }
        override public function toString():String {
            return formatToString("TextEvent", "type", "bubbles", "cancelable", "eventPhase", "text");
        }
    }

    public class MouseEvent extends Event {
        public static const CLICK:String = "click";
        public static const DOUBLE_CLICK:String = "doubleClick";
        public static const MOUSE_DOWN:String = "mouseDown";
        public static const MOUSE_MOVE:String = "mouseMove";
        public static const MOUSE_OUT:String = "mouseOut";
        public static const MOUSE_OVER:String = "mouseOver";
        public static const MOUSE_UP:String = "mouseUp";
        public static const RELEASE_OUTSIDE:String = "releaseOutside";
        public static const MOUSE_WHEEL:String = "mouseWheel";
        public static const MOUSE_WHEEL_HORIZONTAL:String = "mouseWheelHorizontal";
        public static const ROLL_OUT:String = "rollOut";
        public static const ROLL_OVER:String = "rollOver";
        public static const MIDDLE_CLICK:String = "middleClick";
        public static const MIDDLE_MOUSE_DOWN:String = "middleMouseDown";
        public static const MIDDLE_MOUSE_UP:String = "middleMouseUp";
        public static const RIGHT_CLICK:String = "rightClick";
        public static const RIGHT_MOUSE_DOWN:String = "rightMouseDown";
        public static const RIGHT_MOUSE_UP:String = "rightMouseUp";
        public static const CONTEXT_MENU:String = "contextMenu";

        private var m_localX:Number;
        private var m_localY:Number;
        private var m_movementX:Number = 0;
        private var m_movementY:Number = 0;
        private var m_relatedObject:InteractiveObject;
        private var m_ctrlKey:Boolean;
        private var m_altKey:Boolean;
        private var m_shiftKey:Boolean;
        private var m_buttonDown:Boolean;
        private var m_delta:int;
        private var m_isRelatedObjectInaccessible:Boolean;
        private var m_commandKey:Boolean;
        private var m_controlKey:Boolean;
        private var m_clickCount:int;

        public function MouseEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                                   localX:Number = undefined, localY:Number = undefined,
                                   relatedObject:InteractiveObject = null, ctrlKey:Boolean = false,
                                   altKey:Boolean = false, shiftKey:Boolean = false, buttonDown:Boolean = false,
                                   delta:int = 0, commandKey:Boolean = false, controlKey:Boolean = false,
                                   clickCount:int = 0) {
            super(type, bubbles, cancelable);
            this.localX = localX;
            this.localY = localY;
            m_relatedObject = relatedObject;
            m_ctrlKey = ctrlKey;
            m_altKey = altKey;
            m_shiftKey = shiftKey;
            m_buttonDown = buttonDown;
            m_delta = delta;
            m_commandKey = commandKey;
            m_controlKey = controlKey;
            m_clickCount = clickCount;
        }
        public function get localX():Number { return m_localX; }
        public function set localX(value:Number):void { m_localX = value; }
        public function get localY():Number { return m_localY; }
        public function set localY(value:Number):void { m_localY = value; }
        public function get movementX():Number { return m_movementX; }
        public function set movementX(value:Number):void { m_movementX = value; }
        public function get movementY():Number { return m_movementY; }
        public function set movementY(value:Number):void { m_movementY = value; }
        // The local point on the stage; NaN while a local coordinate is NaN.
        public function get stageX():Number { return isNaN(m_localX) || isNaN(m_localY) ? NaN : getStageX(); }
        public function get stageY():Number { return isNaN(m_localX) || isNaN(m_localY) ? NaN : getStageY(); }
        private native function getStageX():Number;
        private native function getStageY():Number;
        public function get relatedObject():InteractiveObject { return m_relatedObject; }
        public function set relatedObject(value:InteractiveObject):void { m_relatedObject = value; }
        public function get ctrlKey():Boolean { return m_ctrlKey; }
        public function set ctrlKey(value:Boolean):void { m_ctrlKey = value; }
        public function get altKey():Boolean { return m_altKey; }
        public function set altKey(value:Boolean):void { m_altKey = value; }
        public function get shiftKey():Boolean { return m_shiftKey; }
        public function set shiftKey(value:Boolean):void { m_shiftKey = value; }
        public function get buttonDown():Boolean { return m_buttonDown; }
        public function set buttonDown(value:Boolean):void { m_buttonDown = value; }
        public function get delta():int { return m_delta; }
        public function set delta(value:int):void { m_delta = value; }
        public function get commandKey():Boolean { return m_commandKey; }
        public function set commandKey(value:Boolean):void { m_commandKey = value; }
        public function get controlKey():Boolean { return m_controlKey; }
        public function set controlKey(value:Boolean):void { m_controlKey = value; }
        public function get isRelatedObjectInaccessible():Boolean { return m_isRelatedObjectInaccessible; }
        public function set isRelatedObjectInaccessible(value:Boolean):void { m_isRelatedObjectInaccessible = value; }
        public function get clickCount():int { return m_clickCount; }
        public native function updateAfterEvent():void;
        override public function clone():Event {
            return new MouseEvent(type, bubbles, cancelable, localX, localY, m_relatedObject, m_ctrlKey, m_altKey,
                                  m_shiftKey, m_buttonDown, m_delta, m_commandKey, m_controlKey, m_clickCount);
        }
        override public function toString():String {
            return formatToString("MouseEvent", "type", "bubbles", "cancelable", "eventPhase", "localX", "localY",
                                  "stageX", "stageY", "relatedObject", "ctrlKey", "altKey", "shiftKey",
                                  "buttonDown", "delta", "commandKey", "controlKey", "clickCount");
        }
    }

    public class KeyboardEvent extends Event {
        public static const KEY_DOWN:String = "keyDown";
        public static const KEY_UP:String = "keyUp";

        private var m_charCode:uint;
        private var m_keyCode:uint;
        private var m_keyLocation:uint;
        private var m_ctrlKey:Boolean;
        private var m_altKey:Boolean;
        private var m_shiftKey:Boolean;
        private var m_controlKey:Boolean;
        private var m_commandKey:Boolean;
        private var m_functionKey:Boolean;

        public function KeyboardEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                                      charCodeValue:uint = 0, keyCodeValue:uint = 0, keyLocationValue:uint = 0,
                                      ctrlKeyValue:Boolean = false, altKeyValue:Boolean = false,
                                      shiftKeyValue:Boolean = false, controlKeyValue:Boolean = false,
                                      commandKeyValue:Boolean = false, functionKeyValue:Boolean = false) {
            super(type, bubbles, cancelable);
            charCode = charCodeValue;
            keyCode = keyCodeValue;
            keyLocation = keyLocationValue;
            ctrlKey = ctrlKeyValue;
            altKey = altKeyValue;
            shiftKey = shiftKeyValue;
            controlKey = controlKeyValue;
            commandKey = commandKeyValue;
            functionKey = functionKeyValue;
        }
        public function get charCode():uint { return m_charCode; }
        public function set charCode(value:uint):void { m_charCode = value; }
        public function get keyCode():uint { return m_keyCode; }
        public function set keyCode(value:uint):void { m_keyCode = value; }
        public function get keyLocation():uint { return m_keyLocation; }
        public function set keyLocation(value:uint):void { m_keyLocation = value; }
        public function get ctrlKey():Boolean { return m_ctrlKey; }
        public function set ctrlKey(value:Boolean):void { m_ctrlKey = value; }
        public function get altKey():Boolean { return m_altKey; }
        public function set altKey(value:Boolean):void { m_altKey = value; }
        public function get shiftKey():Boolean { return m_shiftKey; }
        public function set shiftKey(value:Boolean):void { m_shiftKey = value; }
        public function get controlKey():Boolean { return m_controlKey; }
        public function set controlKey(value:Boolean):void { m_controlKey = value; }
        public function get commandKey():Boolean { return m_commandKey; }
        public function set commandKey(value:Boolean):void { m_commandKey = value; }
        public function get functionKey():Boolean { return m_functionKey; }
        public function set functionKey(value:Boolean):void { m_functionKey = value; }
        public native function updateAfterEvent():void;
        override public function clone():Event {
            return new KeyboardEvent(type, bubbles, cancelable, charCode, keyCode, keyLocation, ctrlKey, altKey,
                                     shiftKey, controlKey, commandKey, functionKey);
        }
        override public function toString():String {
            return formatToString("KeyboardEvent", "type", "bubbles", "cancelable", "eventPhase", "charCode",
                                  "keyCode", "keyLocation", "ctrlKey", "altKey", "shiftKey", "controlKey",
                                  "commandKey", "functionKey");
        }
    }

    public class FocusEvent extends Event {
        public static const FOCUS_IN:String = "focusIn";
        public static const FOCUS_OUT:String = "focusOut";
        public static const KEY_FOCUS_CHANGE:String = "keyFocusChange";
        public static const MOUSE_FOCUS_CHANGE:String = "mouseFocusChange";

        private var m_relatedObject:InteractiveObject;
        private var m_shiftKey:Boolean;
        private var m_keyCode:uint;
        private var m_isRelatedObjectInaccessible:Boolean;
        private var m_direction:String;

        public function FocusEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                                   relatedObject:InteractiveObject = null, shiftKey:Boolean = false,
                                   keyCode:uint = 0, direction:String = "none") {
            super(type, bubbles, cancelable);
            m_relatedObject = relatedObject;
            m_shiftKey = shiftKey;
            m_keyCode = keyCode;
            m_direction = direction;
        }
        public function get relatedObject():InteractiveObject { return m_relatedObject; }
        public function set relatedObject(value:InteractiveObject):void { m_relatedObject = value; }
        public function get shiftKey():Boolean { return m_shiftKey; }
        public function set shiftKey(value:Boolean):void { m_shiftKey = value; }
        public function get keyCode():uint { return m_keyCode; }
        public function set keyCode(value:uint):void { m_keyCode = value; }
        public function get isRelatedObjectInaccessible():Boolean { return m_isRelatedObjectInaccessible; }
        public function set isRelatedObjectInaccessible(value:Boolean):void { m_isRelatedObjectInaccessible = value; }
        public function get direction():String { return m_direction; }
        public function set direction(value:String):void { m_direction = value; }
        override public function clone():Event {
            return new FocusEvent(type, bubbles, cancelable, m_relatedObject, m_shiftKey, m_keyCode, m_direction);
        }
        override public function toString():String {
            return formatToString("FocusEvent", "type", "bubbles", "cancelable", "eventPhase", "relatedObject",
                                  "shiftKey", "keyCode", "direction");
        }
    }
}
