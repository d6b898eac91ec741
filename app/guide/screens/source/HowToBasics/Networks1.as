package source.HowToBasics {
    import source.TWMAIN;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // How a home network is set up, first page.
    public class Networks1 extends MovieClip {
        public var content:MovieClip = new networks1();

        public function Networks1() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(e:*):void {
            addChild(content);
            content.nextBtn.addEventListener(MouseEvent.CLICK, nextpage);
            TWMAIN.navbar.visible = true;
        }

        internal function offstage(e:*):void {
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function nextpage(e:*):void {
            content.nextBtn.removeEventListener(MouseEvent.CLICK, nextpage);
            MovieClip(parent).dothis(new Networks2());
        }
    }
}
