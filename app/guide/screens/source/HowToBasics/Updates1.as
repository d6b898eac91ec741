package source.HowToBasics {
    import source.TWMAIN;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // Updating the system, first page.
    public class Updates1 extends MovieClip {
        public var content:MovieClip = new update_1();

        public function Updates1() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(e:*):void {
            addChild(content);
            content.taphereBtn.addEventListener(MouseEvent.CLICK, gotoupdates2);
            TWMAIN.navbar.visible = true;
        }

        internal function offstage(e:*):void {
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function gotoupdates2(e:*):void {
            content.taphereBtn.removeEventListener(MouseEvent.CLICK, gotoupdates2);
            MovieClip(parent).dothis(new Updates2());
        }
    }
}
