// Lines of system fonts in three sizes and colours, and a box that steps
// across them every frame, so that they are composited again while they do
// not change; in frame 6 the last line takes new text.
package {
    import zarvel.display.Shape;
    import zarvel.display.Sprite;
    import zarvel.events.Event;
    import zarvel.text.engine.ElementFormat;
    import zarvel.text.engine.FontDescription;
    import zarvel.text.engine.TextBlock;
    import zarvel.text.engine.TextElement;
    import zarvel.text.engine.TextLine;

    public class TextLines extends Sprite {
        private var box:Shape = new Shape();
        private var block:TextBlock;
        private var last:TextLine;
        private var lastFormat:ElementFormat;
        private var frame:int = 0;

        public function TextLines() {
            var faces:Array = ["DejaVu Sans", "DejaVu Serif", "FreeSans"];
            var sizes:Array = [12, 16, 21];
            var colors:Array = [0x2040c0, 0x000000, 0xb02020];
            var y:Number = 24;
            for (var i:int = 0; i < 3; ++i) {
                var f:ElementFormat = new ElementFormat(new FontDescription(faces[i]), sizes[i], colors[i]);
                block = new TextBlock(new TextElement("Lines of device text", f));
                last = block.createTextLine(null, 1000);
                last.x = 6;
                last.y = y;
                addChild(last);
                y += 34;
                lastFormat = f;
            }
            box.graphics.beginFill(0x20a040);
            box.graphics.drawRect(0, 0, 6, 6);
            box.graphics.endFill();
            box.y = 14;
            addChild(box);
            addEventListener(Event.ENTER_FRAME, step);
        }

        private function step(e:Event):void {
            frame++;
            box.x = 10 + (frame % 8) * 22;
            box.y = 14 + (frame % 3) * 34;
            if (frame == 6) {
                block.content = new TextElement("Changed device text", lastFormat);
                block.recreateTextLine(last, null, 1000);
            }
        }
    }
}
