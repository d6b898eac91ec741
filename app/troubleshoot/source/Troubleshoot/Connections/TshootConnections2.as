package source.Troubleshoot.Connections {
    import source.Troubleshoot.TroubleNotice;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // Connection basics: the network cable and the RS-485 wiring. Its button
    // leads back to a new notice.
    public class TshootConnections2 extends MovieClip {
        public var content:MovieClip = new connex2();

        public function TshootConnections2() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            content.bak2basicsBtn.addEventListener(MouseEvent.CLICK, basix);
        }

        internal function onstage(e:*):void {
            addChild(content);
        }

        internal function basix(e:*):void {
            MovieClip(parent).dothis(new TroubleNotice());
        }
    }
}
