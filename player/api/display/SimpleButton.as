// SimpleButton: a button whose four states are display objects (natives in
// SimpleButton.cpp).
package zarvel.display {
    import zarvel.media.SoundTransform;

    [native(cls="SimpleButtonClass", instance="SimpleButtonObject", methods="auto")]
    public class SimpleButton extends InteractiveObject {
        public function SimpleButton(upState:DisplayObject = null, overState:DisplayObject = null,
                                     downState:DisplayObject = null, hitTestState:DisplayObject = null) {
            super();
            if (upState != null) this.upState = upState;
            if (overState != null) this.overState = overState;
            if (downState != null) this.downState = downState;
            if (hitTestState != null) this.hitTestState = hitTestState;
            _updateButton();
        }
        public native function get upState():DisplayObject;
        public native function set upState(value:DisplayObject):void;
        public native function get overState():DisplayObject;
        public native function set overState(value:DisplayObject):void;
        public native function get downState():DisplayObject;
        public native function set downState(value:DisplayObject):void;
        public native function get hitTestState():DisplayObject;
        public native function set hitTestState(value:DisplayObject):void;
        public native function get useHandCursor():Boolean;
        public native function set useHandCursor(value:Boolean):void;
        public native function get enabled():Boolean;
        public native function set enabled(value:Boolean):void;
        public native function get trackAsMenu():Boolean;
        public native function set trackAsMenu(value:Boolean):void;
        private native function _updateButton():void;
        // One sound transform for every button of the player: reading gives
        // a new SoundTransform of it, setting replaces it (TypeError 2007
        // for null).
        public function get soundTransform():SoundTransform {
            return soundTransformOf(buttonSound);
        }
        public function set soundTransform(value:SoundTransform):void {
            keepSoundTransform(value, "sndTransform", setButtonSound);
        }
        // A SoundTransform of the five percentages part(0) to part(4)
        // answers (volume, left to left, right to left, left to right,
        // right to right); Sprite shares the conversion.
        internal static function soundTransformOf(part:Function):SoundTransform {
            var t:SoundTransform = new SoundTransform();
            t.volume = part(0) / 100;
            t.leftToLeft = part(1) / 100;
            t.rightToLeft = part(2) / 100;
            t.leftToRight = part(3) / 100;
            t.rightToRight = part(4) / 100;
            return t;
        }
        // Hands the value's five percentages to keep; null is TypeError 2007
        // naming the parameter.
        internal static function keepSoundTransform(value:SoundTransform, name:String, keep:Function):void {
            if (value == null)
                Error.throwError(TypeError, 2007, name);
            keep(int(value.volume * 100), int(value.leftToLeft * 100), int(value.rightToLeft * 100),
                 int(value.leftToRight * 100), int(value.rightToRight * 100));
        }
        private static native function buttonSound(part:int):int;
        private static native function setButtonSound(volume:int, leftToLeft:int, rightToLeft:int, leftToRight:int,
                                                      rightToRight:int):void;
    }
}
