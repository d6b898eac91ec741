// The touch and gesture events. Their local points are script variables
// like MouseEvent's; stage points come from the target's node.
package zarvel.events {
    import zarvel.display.InteractiveObject;
    import zarvel.utils.ByteArray;

    // What a touch was made with (touchIntent); any other string is taken
    // as it stands.
    public final class TouchEventIntent {
        public static const UNKNOWN:String = "unknown";
        public static const PEN:String = "pen";
        public static const ERASER:String = "eraser";
    }

    // The phases of a gesture (phase of the gesture events).
    public final class GesturePhase {
        public static const BEGIN:String = "begin";
        public static const UPDATE:String = "update";
        public static const END:String = "end";
        public static const ALL:String = "all";
    }

    [native(cls="TouchEventClass", instance="TouchEventObject", methods="auto")]
    public class TouchEvent extends Event {
        public static const TOUCH_BEGIN:String = "touchBegin";
        public static const TOUCH_END:String = "touchEnd";
        public static const TOUCH_MOVE:String = "touchMove";
        public static const TOUCH_OVER:String = "touchOver";
        public static const TOUCH_OUT:String = "touchOut";
        public static const TOUCH_ROLL_OVER:String = "touchRollOver";
        public static const TOUCH_ROLL_OUT:String = "touchRollOut";
        public static const TOUCH_TAP:String = "touchTap";
        public static const PROXIMITY_BEGIN:String = "proximityBegin";
        public static const PROXIMITY_END:String = "proximityEnd";
        public static const PROXIMITY_MOVE:String = "proximityMove";
        public static const PROXIMITY_OUT:String = "proximityOut";
        public static const PROXIMITY_OVER:String = "proximityOver";
        public static const PROXIMITY_ROLL_OUT:String = "proximityRollOut";
        public static const PROXIMITY_ROLL_OVER:String = "proximityRollOver";

        private var m_touchPointID:int;
        private var m_isPrimaryTouchPoint:Boolean;
        private var m_sizeY:Number;
        private var m_sizeX:Number;
        private var m_pressure:Number;
        private var m_relatedObject:InteractiveObject;
        private var m_isRelatedObjectInaccessible:Boolean;
        private var m_ctrlKey:Boolean;
        private var m_altKey:Boolean;
        private var m_shiftKey:Boolean;
        private var m_commandKey:Boolean;
        private var m_controlKey:Boolean;
        private var m_timestamp:Number;
        private var m_touchIntent:String;
        private var m_isTouchPointCanceled:Boolean;
        private var m_localX:Number;
        private var m_localY:Number;

        public function TouchEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                                   touchPointID:int = 0, isPrimaryTouchPoint:Boolean = false,
                                   localX:Number = NaN, localY:Number = NaN, sizeX:Number = NaN,
                                   sizeY:Number = NaN, pressure:Number = NaN,
                                   relatedObject:InteractiveObject = null, ctrlKey:Boolean = false,
                                   altKey:Boolean = false, shiftKey:Boolean = false, commandKey:Boolean = false,
                                   controlKey:Boolean = false, timestamp:Number = NaN,
                                   touchIntent:String = "unknown", samples:ByteArray = null,
                                   isTouchPointCanceled:Boolean = false) {
            super(type, bubbles, cancelable);
            m_touchPointID = touchPointID;
            m_isPrimaryTouchPoint = isPrimaryTouchPoint;
            this.localX = localX;
            this.localY = localY;
            m_sizeX = sizeX;
            m_sizeY = sizeY;
            m_pressure = pressure;
            m_relatedObject = relatedObject;
            m_ctrlKey = ctrlKey;
            m_altKey = altKey;
            m_shiftKey = shiftKey;
            m_commandKey = commandKey;
            m_controlKey = controlKey;
            m_timestamp = timestamp;
            m_touchIntent = touchIntent;
            m_isTouchPointCanceled = isTouchPointCanceled;
            if (samples != null)
                setSamples(samples);
        }
        public function get touchPointID():int { return m_touchPointID; }
        public function set touchPointID(value:int):void { m_touchPointID = value; }
        public function get isPrimaryTouchPoint():Boolean { return m_isPrimaryTouchPoint; }
        public function set isPrimaryTouchPoint(value:Boolean):void { m_isPrimaryTouchPoint = value; }
        public function get localX():Number { return m_localX; }
        public function set localX(value:Number):void { m_localX = value; }
        public function get localY():Number { return m_localY; }
        public function set localY(value:Number):void { m_localY = value; }
        public function get stageX():Number { return isNaN(m_localX) || isNaN(m_localY) ? NaN : getStageX(); }
        public function get stageY():Number { return isNaN(m_localX) || isNaN(m_localY) ? NaN : getStageY(); }
        private native function getStageX():Number;
        private native function getStageY():Number;
        public function get sizeX():Number { return m_sizeX; }
        public function set sizeX(value:Number):void { m_sizeX = value; }
        public function get sizeY():Number { return m_sizeY; }
        public function set sizeY(value:Number):void { m_sizeY = value; }
        public function get pressure():Number { return m_pressure; }
        public function set pressure(value:Number):void { m_pressure = value; }
        public function get relatedObject():InteractiveObject { return m_relatedObject; }
        public function set relatedObject(value:InteractiveObject):void { m_relatedObject = value; }
        public function get ctrlKey():Boolean { return m_ctrlKey; }
        public function set ctrlKey(value:Boolean):void { m_ctrlKey = value; }
        public function get altKey():Boolean { return m_altKey; }
        public function set altKey(value:Boolean):void { m_altKey = value; }
        public function get shiftKey():Boolean { return m_shiftKey; }
        public function set shiftKey(value:Boolean):void { m_shiftKey = value; }
        public function get commandKey():Boolean { return m_commandKey; }
        public function set commandKey(value:Boolean):void { m_commandKey = value; }
        public function get controlKey():Boolean { return m_controlKey; }
        public function set controlKey(value:Boolean):void { m_controlKey = value; }
        public function get isRelatedObjectInaccessible():Boolean { return m_isRelatedObjectInaccessible; }
        public function set isRelatedObjectInaccessible(value:Boolean):void { m_isRelatedObjectInaccessible = value; }
        public function get timestamp():Number { return m_timestamp; }
        public function set timestamp(value:Number):void { m_timestamp = value; }
        public function get touchIntent():String { return m_touchIntent; }
        public function set touchIntent(value:String):void { m_touchIntent = value; }
        public function get isTouchPointCanceled():Boolean { return m_isTouchPointCanceled; }
        public function set isTouchPointCanceled(value:Boolean):void { m_isTouchPointCanceled = value; }
        // Bit index (modulo 32) of the pressed tool buttons.
        public native function isToolButtonDown(index:int):Boolean;
        public function updateAfterEvent():void {}

        // The stroke samples: x, y and pressure of each, as 32-bit floats.
        private var m_samples:Vector.<Number> = new Vector.<Number>();
        // Takes the floats that the bytes hold from their position on (a
        // partial float at the end is left).
        public function setSamples(samples:ByteArray):void {
            if (samples == null)
                Error.throwError(TypeError, 2007, "bytes");
            var floats:Vector.<Number> = new Vector.<Number>();
            for (var n:uint = samples.bytesAvailable >>> 2; n > 0; --n)
                floats.push(samples.readFloat());
            m_samples = floats;
        }
        // Writes the floats at the bytes' position, after emptying them
        // unless append is set; answers the number of samples.
        public function getSamples(buffer:ByteArray, append:Boolean = false):uint {
            if (buffer == null)
                Error.throwError(TypeError, 2007, "bytes");
            if (!append)
                buffer.clear();
            for (var i:uint = 0; i < m_samples.length; ++i)
                buffer.writeFloat(m_samples[i]);
            return uint(m_samples.length / 3);
        }
        private function privateGetSamples(buffer:ByteArray):uint { return getSamples(buffer, false); }
        private function copiedSamples():ByteArray {
            var bytes:ByteArray = new ByteArray();
            privateGetSamples(bytes);
            bytes.position = 0;
            return bytes;
        }
        override public function clone():Event {
            return new TouchEvent(type, bubbles, cancelable, m_touchPointID, m_isPrimaryTouchPoint, localX, localY,
                                  m_sizeX, m_sizeY, m_pressure, m_relatedObject, m_ctrlKey, m_altKey, m_shiftKey,
                                  m_commandKey, m_controlKey, m_timestamp, m_touchIntent, copiedSamples(),
                                  m_isTouchPointCanceled);
        }
        override public function toString():String {
            return formatToString("TouchEvent", "type", "bubbles", "cancelable", "eventPhase", "touchPointID",
                                  "isPrimaryTouchPoint", "localX", "localY", "stageX", "stageY", "sizeX", "sizeY",
                                  "pressure", "relatedObject", "ctrlKey", "altKey", "shiftKey", "commandKey",
                                  "controlKey", "timestamp", "touchIntent", "isTouchPointCanceled");
        }
    }

    public class GestureEvent extends Event {
        public static const GESTURE_TWO_FINGER_TAP:String = "gestureTwoFingerTap";

        private var m_phase:String;
        private var m_ctrlKey:Boolean;
        private var m_altKey:Boolean;
        private var m_shiftKey:Boolean;
        private var m_commandKey:Boolean;
        private var m_controlKey:Boolean;
        private var m_localX:Number;
        private var m_localY:Number;

        public function GestureEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                                     phase:String = null, localX:Number = 0, localY:Number = 0,
                                     ctrlKey:Boolean = false, altKey:Boolean = false, shiftKey:Boolean = false,
                                     commandKey:Boolean = false, controlKey:Boolean = false) {
            super(type, bubbles, cancelable);
            m_phase = phase;
            this.localX = localX;
            this.localY = localY;
            m_ctrlKey = ctrlKey;
            m_altKey = altKey;
            m_shiftKey = shiftKey;
            m_commandKey = commandKey;
            m_controlKey = controlKey;
        }
        public function get phase():String { return m_phase; }
        public function set phase(value:String):void { m_phase = value; }
        public function get localX():Number { return m_localX; }
        public function set localX(value:Number):void { m_localX = value; }
        public function get localY():Number { return m_localY; }
        public function set localY(value:Number):void { m_localY = value; }
        public function get stageX():Number { return isNaN(m_localX) || isNaN(m_localY) ? NaN : getStageX(); }
        public function get stageY():Number { return isNaN(m_localX) || isNaN(m_localY) ? NaN : getStageY(); }
        private native function getStageX():Number;
        private native function getStageY():Number;
        public function get ctrlKey():Boolean { return m_ctrlKey; }
        public function set ctrlKey(value:Boolean):void { m_ctrlKey = value; }
        public function get altKey():Boolean { return m_altKey; }
        public function set altKey(value:Boolean):void { m_altKey = value; }
        public function get shiftKey():Boolean { return m_shiftKey; }
        public function set shiftKey(value:Boolean):void { m_shiftKey = value; }
        public function get commandKey():Boolean { return m_commandKey; }
        public function set commandKey(value:Boolean):void { m_commandKey = value; }
        public function get controlKey():Boolean { return m_controlKey; }
        public function set controlKey(value:Boolean):void { m_controlKey = value; }
        public function updateAfterEvent():void {}
        override public function clone():Event {
            return new GestureEvent(type, bubbles, cancelable, m_phase, localX, localY, m_ctrlKey, m_altKey,
                                    m_shiftKey, m_commandKey, m_controlKey);
        }
        override public function toString():String {
            return formatToString("GestureEvent", "type", "bubbles", "cancelable", "phase", "localX", "localY",
                                  "stageX", "stageY", "ctrlKey", "altKey", "shiftKey", "commandKey", "controlKey");
        }
    }

    public class PressAndTapGestureEvent extends GestureEvent {
        public static const GESTURE_PRESS_AND_TAP:String = "gesturePressAndTap";

        private var m_tapLocalX:Number;
        private var m_tapLocalY:Number;

        public function PressAndTapGestureEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                                                phase:String = null, localX:Number = 0, localY:Number = 0,
                                                tapLocalX:Number = 0, tapLocalY:Number = 0,
                                                ctrlKey:Boolean = false, altKey:Boolean = false,
                                                shiftKey:Boolean = false, commandKey:Boolean = false,
                                                controlKey:Boolean = false) {
            super(type, bubbles, cancelable, phase, localX, localY, ctrlKey, altKey, shiftKey, commandKey, controlKey);
            this.tapLocalX = tapLocalX;
            this.tapLocalY = tapLocalY;
        }
        public function get tapLocalX():Number { return m_tapLocalX; }
        public function set tapLocalX(value:Number):void { m_tapLocalX = value; }
        public function get tapLocalY():Number { return m_tapLocalY; }
        public function set tapLocalY(value:Number):void { m_tapLocalY = value; }
        public function get tapStageX():Number {
            return isNaN(m_tapLocalX) || isNaN(m_tapLocalY) ? NaN : getTapStageX();
        }
        public function get tapStageY():Number {
            return isNaN(m_tapLocalX) || isNaN(m_tapLocalY) ? NaN : getTapStageY();
        }
        private native function getTapStageX():Number;
        private native function getTapStageY():Number;
        override public function clone():Event {
            return new PressAndTapGestureEvent(type, bubbles, cancelable, phase, localX, localY, m_tapLocalX,
                                               m_tapLocalY, ctrlKey, altKey, shiftKey, commandKey, controlKey);
        }
        override public function toString():String {
            return formatToString("PressAndTapGestureEvent", "type", "bubbles", "cancelable", "phase", "localX",
                                  "localY", "tapLocalX", "tapLocalY", "ctrlKey", "altKey", "shiftKey", "commandKey",
                                  "controlKey");
        }
    }

    public class TransformGestureEvent extends GestureEvent {
        public static const GESTURE_ZOOM:String = "gestureZoom";
        public static const GESTURE_PAN:String = "gesturePan";
        public static const GESTURE_ROTATE:String = "gestureRotate";
        public static const GESTURE_DIRECTIONAL_TAP:String = "gestureDirectionalTap";
        public static const GESTURE_SWIPE:String = "gestureSwipe";

        private var m_scaleX:Number;
        private var m_scaleY:Number;
        private var m_rotation:Number;
        private var m_offsetX:Number;
        private var m_offsetY:Number;
        private var m_velocity:Number;

        public function TransformGestureEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                                              phase:String = null, localX:Number = 0, localY:Number = 0,
                                              scaleX:Number = 1.0, scaleY:Number = 1.0, rotation:Number = 0,
                                              offsetX:Number = 0, offsetY:Number = 0, ctrlKey:Boolean = false,
                                              altKey:Boolean = false, shiftKey:Boolean = false,
                                              commandKey:Boolean = false, controlKey:Boolean = false,
                                              velocity:Number = 0) {
            super(type, bubbles, cancelable, phase, localX, localY, ctrlKey, altKey, shiftKey, commandKey, controlKey);
            m_scaleX = scaleX;
            m_scaleY = scaleY;
            m_rotation = rotation;
            m_offsetX = offsetX;
            m_offsetY = offsetY;
            m_velocity = velocity;
        }
        public function get scaleX():Number { return m_scaleX; }
        public function set scaleX(value:Number):void { m_scaleX = value; }
        public function get scaleY():Number { return m_scaleY; }
        public function set scaleY(value:Number):void { m_scaleY = value; }
        public function get rotation():Number { return m_rotation; }
        public function set rotation(value:Number):void { m_rotation = value; }
        public function get offsetX():Number { return m_offsetX; }
        public function set offsetX(value:Number):void { m_offsetX = value; }
        public function get offsetY():Number { return m_offsetY; }
        public function set offsetY(value:Number):void { m_offsetY = value; }
        public function get velocity():Number { return m_velocity; }
        public function set velocity(value:Number):void { m_velocity = value; }
        override public function clone():Event {
            return new TransformGestureEvent(type, bubbles, cancelable, phase, localX, localY, m_scaleX, m_scaleY,
                                             m_rotation, m_offsetX, m_offsetY, ctrlKey, altKey, shiftKey,
                                             commandKey, controlKey, m_velocity);
        }
        override public function toString():String {
            return formatToString("TransformGestureEvent", "type", "bubbles", "cancelable", "phase", "localX",
                                  "localY", "stageX", "stageY", "scaleX", "scaleY", "rotation", "offsetX", "offsetY",
                                  "ctrlKey", "altKey", "shiftKey", "commandKey", "controlKey", "velocity");
        }
    }
}
