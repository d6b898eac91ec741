package source.Troubleshoot {
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import source.TWMAIN;

    // The entry of the troubleshooting section. Until the section is built
    // it shows its notice page and leaves through the navigation bar.
    public class TroubleNotice extends MovieClip {
        public var content:MovieClip = new trublenote();

        public function TroubleNotice() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(e:*):void {
            addChild(content);
            TWMAIN.navbar.visible = true;
            TWMAIN.navbar.backbutton.visible = false;
        }

        internal function offstage(e:*):void {
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }
    }
}
