package source.HowToBasics {
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;
    import source.MobileVideo;

    // The wire-stripping video, with a pause/play button; it returns to
    // the screen before it when the clip ends. Leaving it stops the clip
    // and gives the device its idle mode back.
    public class video_vivedovuv extends MovieClip {
        public var textlayer:MovieClip = new vid2txt();
        public var thisvid:*;
        public static var mymoov:String;

        public function video_vivedovuv() {
            super();
            textlayer.x = 0;
            textlayer.y = 0;
            addChild(textlayer);
            mymoov = "video/vivedovuv.mp4";
            thisvid = new MobileVideo(mymoov, 54, 90, 532, 944, 0, 0, 2.61, 1.06);
            thisvid.scaleX = 1.89;
            thisvid.scaleY = 1.5;
            addEventListener(Event.ADDED_TO_STAGE, init);
            addEventListener(Event.REMOVED_FROM_STAGE, cleanit);
            addEventListener("StopEvent", wrapitup);
        }

        internal function init(event:*):void {
            addChild(thisvid);
            // Without a stage video plane the picture is a Video object in
            // the player, above the button layer: taps pass through the
            // player to the pause button.
            thisvid.mouseEnabled = false;
            trace("OK at video_vivedovuv");
            textlayer.pausebtn.gotoAndStop("pause");
            textlayer.pausebtn.addEventListener(MouseEvent.CLICK, togglepause);
        }

        internal function togglepause(event:*):void {
            if (!thisvid.stream)
                return;
            thisvid.stream.togglePause();
            textlayer.pausebtn.removeEventListener(MouseEvent.CLICK, togglepause);
            textlayer.pausebtn.addEventListener(MouseEvent.CLICK, toggleplay);
            textlayer.pausebtn.gotoAndStop("play");
        }

        internal function toggleplay(event:*):void {
            thisvid.stream.togglePause();
            textlayer.pausebtn.removeEventListener(MouseEvent.CLICK, toggleplay);
            textlayer.pausebtn.addEventListener(MouseEvent.CLICK, togglepause);
            textlayer.pausebtn.gotoAndStop("pause");
        }

        internal function wrapitup(event:*):void {
            MovieClip(parent).gobackto(event);
        }

        internal function cleanit(event:*):void {
            if (thisvid.stream)
                thisvid.stream.close();
            thisvid.release();
        }
    }
}
