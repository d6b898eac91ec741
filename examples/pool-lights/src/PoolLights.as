// The document class of the example application: the root of the movie.
// It draws the pool with the drawing API, shows the lamp's state in a text
// field, switches the lamp on a click, moves a ripple every frame, counts,
// with a Timer, how long the lamp has been on, and reads a text file of the
// application (texts/welcome.txt, copied beside the movie by the build).
package {
    import pool.Lamp;
    import zarvel.display.Shape;
    import zarvel.display.Sprite;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;
    import zarvel.events.TimerEvent;
    import zarvel.net.URLLoader;
    import zarvel.net.URLRequest;
    import zarvel.text.TextField;
    import zarvel.text.TextFormat;
    import zarvel.utils.Timer;

    public class PoolLights extends Sprite {
        private var lamp:Lamp;
        private var status:TextField;
        private var ripple:Shape;
        private var timer:Timer;
        private var secondsOn:int = 0;
        private var frames:int = 0;

        public function PoolLights() {
            // The pool: a rounded rectangle with a darker rim.
            graphics.lineStyle(4, 0x0e4d75);
            graphics.beginFill(0x1b6fa8);
            graphics.drawRoundRect(100, 90, 200, 90, 24, 24);
            graphics.endFill();

            ripple = new Shape();
            ripple.graphics.lineStyle(2, 0x9fd3f5);
            ripple.graphics.moveTo(0, 0);
            ripple.graphics.curveTo(10, -6, 20, 0);
            ripple.y = 135;
            addChild(ripple);

            lamp = new Lamp();
            lamp.x = 60;
            lamp.y = 60;
            lamp.addEventListener(MouseEvent.CLICK, switchLamp);
            addChild(lamp);

            status = new TextField();
            status.x = 100;
            status.y = 40;
            status.width = 200;
            status.height = 30;
            status.defaultTextFormat = new TextFormat("_sans", 18, 0xffffff);
            addChild(status);
            showStatus();

            timer = new Timer(1000);
            timer.addEventListener(TimerEvent.TIMER, tick);
            addEventListener(Event.ENTER_FRAME, nextFrame);
            trace("Pool lights: the lamp is off");

            // Relative URLs name the application's own files (app:/).
            var welcome:URLLoader = new URLLoader();
            welcome.addEventListener(Event.COMPLETE, function(event:Event):void {
                trace("welcome: " + String(welcome.data).replace(/\s+$/, ""));
            });
            welcome.load(new URLRequest("texts/welcome.txt"));
        }

        private function switchLamp(event:MouseEvent):void {
            lamp.on = !lamp.on;
            if (lamp.on) {
                secondsOn = 0;
                timer.start();
            } else {
                timer.stop();
            }
            trace("lamp " + (lamp.on ? "on" : "off") + " (clicked at " + event.stageX + "," + event.stageY + ")");
            showStatus();
        }

        private function tick(event:TimerEvent):void {
            secondsOn++;
            trace("tick " + timer.currentCount + ": lights on for " + secondsOn + " s");
            showStatus();
        }

        private function nextFrame(event:Event):void {
            frames++;
            ripple.x = 110 + (frames * 4) % 170;
        }

        private function showStatus():void {
            status.text = lamp.on ? "Lights on, " + secondsOn + " s" : "Lights off";
        }
    }
}
