// Says, on its second frame and once its display state changes, the
// stage's quality and display state (and its size as it changes), which the command line's --quality
// and --fullscreen set before the first frame.
package {
    import zarvel.display.Sprite;
    import zarvel.events.Event;
    import zarvel.events.FullScreenEvent;

    public class WindowOptions extends Sprite {
        private var frames:int = 0;

        public function WindowOptions() {
            addEventListener(Event.ENTER_FRAME, frame);
        }

        private function frame(event:Event):void {
            if (++frames == 2) {
                trace("quality " + stage.quality + " displayState " + stage.displayState);
                stage.scaleMode = "noScale";
                stage.addEventListener(Event.RESIZE, function(e:Event):void {
                    trace("stage " + stage.stageWidth + "x" + stage.stageHeight);
                });
                stage.addEventListener(FullScreenEvent.FULL_SCREEN, function(e:FullScreenEvent):void {
                    trace("fullScreen " + e.fullScreen + " displayState " + stage.displayState);
                });
            }
        }
    }
}
