// A document class: it imports definitions only the player library has, so
// as3c reads the player library by default and compiles it strictly
// against it (the misspelt type on the last line is refused).
package {
    import zarvel.display.Sprite;
    import zarvel.events.Event;

    public class Application extends Sprite {
        public function Application() {
            addEventListener(Event.ENTER_FRAME, function(e:Event):void { trace(e.type); });
            graphics.beginFill(0x336699);
        }
        public var child:Sprit;
    }
}
