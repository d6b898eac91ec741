// The pool lamp: a round button that shows whether it is on. A class of
// the package pool, found by the build in src/pool/Lamp.as.
package pool {
    import zarvel.display.Sprite;

    public class Lamp extends Sprite {
        public static const RADIUS:Number = 24;
        private var lit:Boolean = false;

        public function Lamp() {
            buttonMode = true;
            draw();
        }

        public function get on():Boolean { return lit; }
        public function set on(value:Boolean):void {
            lit = value;
            draw();
        }

        private function draw():void {
            graphics.clear();
            graphics.lineStyle(3, 0xdddddd);
            graphics.beginFill(lit ? 0xffd23f : 0x4a4a4a);
            graphics.drawCircle(0, 0, RADIUS);
            graphics.endFill();
        }
    }
}
