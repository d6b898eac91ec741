package source.HowToBasics {
    import source.TWMAIN;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // How a home network is set up, second page.
    public class Networks2 extends MovieClip {
        public var content:MovieClip = new networks2();

        public function Networks2() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(e:*):void {
            addChild(content);
            TWMAIN.navbar.visible = true;
        }

        internal function offstage(e:*):void {
            removeEventListener(Event.ADDED_TO_STAGE, onstage);
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }
    }
}
