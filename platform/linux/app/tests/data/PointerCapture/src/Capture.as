// Traces what the stage hears of a press on the box, the drag that follows
// it and its release, wherever the pointer goes meanwhile.
package {
    import zarvel.display.Sprite;
    import zarvel.events.MouseEvent;

    public class Capture extends Sprite {
        private var pressed:Boolean = false;

        public function Capture() {
            var box:Sprite = new Sprite();
            box.graphics.beginFill(0xff0000);
            box.graphics.drawRect(0, 0, 40, 40);
            box.graphics.endFill();
            box.x = 40;
            box.y = 40;
            addChild(box);
            box.addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void {
                pressed = true;
                trace("down " + e.stageX + "," + e.stageY);
            });
            box.addEventListener(MouseEvent.RELEASE_OUTSIDE, function(e:MouseEvent):void {
                trace("releaseOutside " + e.stageX + "," + e.stageY);
            });
            stage.addEventListener(MouseEvent.MOUSE_MOVE, function(e:MouseEvent):void {
                // Only the moves outside the stage tell whether the window
                // holds the pointer.
                if (e.stageX >= 160 || e.stageY >= 120 || e.stageX < 0 || e.stageY < 0)
                    trace("outside " + (pressed ? "pressed" : "released"));
            });
            stage.addEventListener(MouseEvent.MOUSE_UP, function(e:MouseEvent):void {
                pressed = false;
                trace("up " + e.stageX + "," + e.stageY);
            });
            trace("ready");
        }
    }
}
