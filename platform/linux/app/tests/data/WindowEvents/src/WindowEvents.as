// Traces what the desktop window hands the application: "activate" and
// "deactivate" as the application, its window and the stage hear them; a
// timer's ticks (they stop while the player pauses); presses on the box
// (in stage pixels); the wheel over the box, over a text field and over
// nothing; the zoom and pan gestures; touch points. The keys choose the
// multitouch input mode: g gestures, t touch points, n none; z touch points
// that turn to gestures from a touch's begin to the zoom's end, as the
// guide's pinch zoom does. It starts by
// telling the stage's size and its content scale factor.
package {
    import zarvel.desktop.NativeApplication;
    import zarvel.display.Sprite;
    import zarvel.events.Event;
    import zarvel.events.KeyboardEvent;
    import zarvel.events.MouseEvent;
    import zarvel.events.TimerEvent;
    import zarvel.events.TouchEvent;
    import zarvel.events.TransformGestureEvent;
    import zarvel.text.TextField;
    import zarvel.ui.Multitouch;
    import zarvel.ui.MultitouchInputMode;
    import zarvel.utils.Timer;

    public class WindowEvents extends Sprite {
        private var ticks:int = 0;
        private var zoomer:Boolean = false;

        public function WindowEvents() {
            var box:Sprite = new Sprite();
            box.name = "box";
            box.graphics.beginFill(0xff0000);
            box.graphics.drawRect(0, 0, 40, 40);
            box.graphics.endFill();
            box.x = 40;
            box.y = 40;
            addChild(box);
            var field:TextField = new TextField();
            field.name = "field";
            field.x = 100;
            field.y = 40;
            field.width = 50;
            field.height = 30;
            field.multiline = true;
            field.text = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight";
            addChild(field);

            var app:NativeApplication = NativeApplication.nativeApplication;
            app.addEventListener(Event.ACTIVATE, function(e:Event):void { trace("application activate"); });
            app.addEventListener(Event.DEACTIVATE, function(e:Event):void { trace("application deactivate"); });
            stage.nativeWindow.addEventListener(Event.ACTIVATE, function(e:Event):void { trace("window activate"); });
            stage.nativeWindow.addEventListener(Event.DEACTIVATE, function(e:Event):void {
                trace("window deactivate");
            });

            var timer:Timer = new Timer(200);
            timer.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
                ticks += 1;
                trace("tick " + ticks);
            });
            timer.start();

            box.addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void {
                trace("down " + e.stageX + "," + e.stageY);
            });
            // Where each wheel event went and what it carried; the field
            // does not scroll of itself.
            stage.addEventListener(MouseEvent.MOUSE_WHEEL, function(e:MouseEvent):void {
                trace("wheel " + e.target.name + " " + e.delta + " at " + e.stageX + "," + e.stageY +
                      (e.target == field ? " scrollV " + field.scrollV : ""));
            });
            stage.addEventListener(MouseEvent.MOUSE_WHEEL_HORIZONTAL, function(e:MouseEvent):void {
                trace("wheel horizontal " + e.target.name + " " + e.delta);
            });
            stage.addEventListener(TransformGestureEvent.GESTURE_ZOOM, function(e:TransformGestureEvent):void {
                trace("zoom " + e.phase + " " + e.scaleX.toFixed(3) + " at " + e.stageX + "," + e.stageY);
                if (zoomer && e.phase == "end") {
                    Multitouch.inputMode = MultitouchInputMode.TOUCH_POINT;
                    trace("mode " + Multitouch.inputMode);
                }
            });
            stage.addEventListener(TransformGestureEvent.GESTURE_PAN, function(e:TransformGestureEvent):void {
                trace("pan " + e.phase + " " + e.offsetX + "," + e.offsetY);
            });
            stage.addEventListener(TouchEvent.TOUCH_BEGIN, function(e:TouchEvent):void {
                trace("touchBegin " + e.stageX + "," + e.stageY + (e.isPrimaryTouchPoint ? " primary" : ""));
                if (zoomer) {
                    Multitouch.inputMode = MultitouchInputMode.GESTURE;
                    trace("mode " + Multitouch.inputMode);
                }
            });
            stage.addEventListener(TouchEvent.TOUCH_MOVE, function(e:TouchEvent):void {
                trace("touchMove " + e.stageX + "," + e.stageY);
            });
            stage.addEventListener(TouchEvent.TOUCH_END, function(e:TouchEvent):void {
                trace("touchEnd " + e.stageX + "," + e.stageY);
            });
            stage.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {
                var modes:Object = {g: MultitouchInputMode.GESTURE, t: MultitouchInputMode.TOUCH_POINT,
                                    n: MultitouchInputMode.NONE, z: MultitouchInputMode.TOUCH_POINT};
                var key:String = String.fromCharCode(e.charCode);
                var mode:String = modes[key];
                if (mode) {
                    zoomer = key == "z";
                    Multitouch.inputMode = mode;
                    trace("mode " + Multitouch.inputMode);
                }
            });
            trace("ready " + stage.stageWidth + "x" + stage.stageHeight + " scale " + stage.contentsScaleFactor);
        }
    }
}
