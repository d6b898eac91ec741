// Test automation, which does nothing on this platform: the actions are
// plain values, the generator takes actions and drops them, stage capture
// makes nothing, and the configuration is empty. The classes exist so
// that content that names them loads and runs.
package zarvel.automation {
    import zarvel.display.BitmapData;
    import zarvel.events.Event;
    import zarvel.events.EventDispatcher;
    import zarvel.geom.Rectangle;

    public class AutomationAction {
        private var _type:String = "";
        public function AutomationAction() {}
        public function get type():String { return _type; }
        public function set type(value:String):void { _type = value; }
    }

    public class MouseAutomationAction extends AutomationAction {
        public static const MOUSE_DOWN:String = "mouseDown";
        public static const MOUSE_MOVE:String = "mouseMove";
        public static const MOUSE_UP:String = "mouseUp";
        public static const MOUSE_WHEEL:String = "mouseWheel";
        public static const MIDDLE_MOUSE_DOWN:String = "middleMouseDown";
        public static const MIDDLE_MOUSE_UP:String = "middleMouseUp";
        public static const RIGHT_MOUSE_DOWN:String = "rightMouseDown";
        public static const RIGHT_MOUSE_UP:String = "rightMouseUp";

        private var _stageX:Number = 0;
        private var _stageY:Number = 0;
        private var _delta:int = 0;

        public function MouseAutomationAction(type:String, stageX:Number = 0, stageY:Number = 0, delta:int = 0) {
            super();
            this.type = type;
            _stageX = stageX;
            _stageY = stageY;
            _delta = delta;
        }
        public function get stageX():Number { return _stageX; }
        public function set stageX(value:Number):void { _stageX = value; }
        public function get stageY():Number { return _stageY; }
        public function set stageY(value:Number):void { _stageY = value; }
        public function get delta():int { return _delta; }
        public function set delta(value:int):void { _delta = value; }
    }

    public class KeyboardAutomationAction extends AutomationAction {
        public static const KEY_DOWN:String = "keyDown";
        public static const KEY_UP:String = "keyUp";

        private var _keyCode:uint = 0;

        public function KeyboardAutomationAction(type:String, keyCode:uint = 0) {
            super();
            this.type = type;
            _keyCode = keyCode;
        }
        public function get keyCode():uint { return _keyCode; }
        public function set keyCode(value:uint):void { _keyCode = value; }
    }

    public final class ActionGenerator {
        public function ActionGenerator() {}
        // Nothing carries actions out here.
        public function generateActions(actions:Array):void {}
        public function generateAction(action:AutomationAction):void {
            var list:Array = new Array();
            list.push(action);
            generateActions(list);
        }
    }

    public final class Configuration {
        public function Configuration() { Error.throwError(ArgumentError, 2012, "Configuration"); }
        // The player holds no test-automation configuration.
        public static function get testAutomationConfiguration():String { return ""; }
        public static function get deviceConfiguration():String { return null; }
        public static function set deviceConfiguration(value:String):void {}
    }

    public final class StageCapture extends EventDispatcher {
        public static const CURRENT:String = "current";
        public static const NEXT:String = "next";
        public static const MULTIPLE:String = "multiple";
        public static const RASTER:String = "raster";
        public static const STAGE:String = "stage";
        public static const SCREEN:String = "screen";

        public function StageCapture() { super(); }
        public function capture(type:String):void {}
        public function cancel():void {}
        public function captureBitmapData():BitmapData { return null; }
        public function get fileNameBase():String { return null; }
        public function set fileNameBase(value:String):void {}
        public function get clipRect():Rectangle { return null; }
        public function set clipRect(value:Rectangle):void {}
        public function get captureSource():String { return null; }
        public function set captureSource(value:String):void {}
        public function get capturePTS():Number { return 0; }
        public function set capturePTS(value:Number):void {}
    }

    public final class StageCaptureEvent extends Event {
        public static const CAPTURE:String = "capture";

        private var m_url:String;
        private var m_checksum:uint;
        private var m_pts:Number = NaN;

        public function StageCaptureEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                          url:String = "", checksum:uint = 0, pts:Number = 0) {
            super(type, bubbles, cancelable);
            m_url = url;
            m_pts = pts;
            m_checksum = checksum;
        }
        public function get url():String { return m_url; }
        public function get checksum():uint { return m_checksum; }
        public function get pts():Number { return m_pts; }
        // The copy's pts is 0.
        override public function clone():Event { return new StageCaptureEvent(type, bubbles, cancelable, m_url, m_checksum); }
        override public function toString():String {
            return formatToString("StageCaptureEvent", "type", "bubbles", "cancelable", "eventPhase", "url", "checksum");
        }
    }
}
