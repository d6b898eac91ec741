// A document class of one's own compiled against the player library: the
// misspelt static of a player class is refused where it stands.
package {
    import zarvel.display.Sprite;
    import zarvel.events.MouseEvent;

    public class MisspeltStatic extends Sprite {
        public function MisspeltStatic() {
            addEventListener(MouseEvent.CLICK, clicked);
            addEventListener(MouseEvent.CLIKC, clicked);
        }

        private function clicked(event:MouseEvent):void {}
    }
}
