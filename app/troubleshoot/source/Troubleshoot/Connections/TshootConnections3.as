package source.Troubleshoot.Connections {
    import source.Troubleshoot.TroubleNotice;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // Connection basics: the wireless link. Its button
    // leads back to a new notice.
    public class TshootConnections3 extends MovieClip {
        public var content:MovieClip = new connex3();

        public function TshootConnections3() {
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
