package source.HowToBasics {
    import zarvel.desktop.NativeApplication;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;
    import source.MobileVideo;

    // The wire-stripping video, with a pause/play button; it returns to
    // the screen before it when the clip ends. Leaving it stops the clip
    // and gives the device its idle mode back. Sent to the background the
    // clip pauses as by the button (which then offers "play"); back in
    // front, a clip the background paused plays on, while one the user
    // paused stays paused.
    public class video_vivedovuv extends MovieClip {
        public var textlayer:MovieClip = new vid2txt();
        public var thisvid:*;
        public static var mymoov:String;
        // The clip plays (the button shows "pause"), and whether the
        // background paused it.
        private var playing:Boolean = true;
        private var pausedByBackground:Boolean = false;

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
            // the player, which then moves under the button layer; taps on
            // the picture pass through the player either way.
            thisvid.mouseEnabled = false;
            trace("OK at video_vivedovuv");
            showPlaying();
            NativeApplication.nativeApplication.addEventListener(Event.DEACTIVATE, backgrounded);
            NativeApplication.nativeApplication.addEventListener(Event.ACTIVATE, foregrounded);
        }

        internal function togglepause(event:*):void {
            if (!thisvid.stream)
                return;
            thisvid.stream.togglePause();
            showPaused();
        }

        internal function toggleplay(event:*):void {
            thisvid.stream.togglePause();
            showPlaying();
        }

        // The button's two states: what a tap does, and its label.
        private function showPlaying():void {
            playing = true;
            textlayer.pausebtn.removeEventListener(MouseEvent.CLICK, toggleplay);
            textlayer.pausebtn.addEventListener(MouseEvent.CLICK, togglepause);
            textlayer.pausebtn.gotoAndStop("pause");
        }

        private function showPaused():void {
            playing = false;
            textlayer.pausebtn.removeEventListener(MouseEvent.CLICK, togglepause);
            textlayer.pausebtn.addEventListener(MouseEvent.CLICK, toggleplay);
            textlayer.pausebtn.gotoAndStop("play");
        }

        // The player pauses its stream in the background too; pause() and
        // resume() (not togglePause) keep the two from undoing each other.
        internal function backgrounded(event:*):void {
            if (!playing || !thisvid.stream)
                return;
            thisvid.stream.pause();
            pausedByBackground = true;
            showPaused();
        }

        internal function foregrounded(event:*):void {
            if (!pausedByBackground)
                return;
            pausedByBackground = false;
            if (!thisvid.stream)
                return;
            thisvid.stream.resume();
            showPlaying();
        }

        internal function wrapitup(event:*):void {
            MovieClip(parent).gobackto(event);
        }

        internal function cleanit(event:*):void {
            NativeApplication.nativeApplication.removeEventListener(Event.DEACTIVATE, backgrounded);
            NativeApplication.nativeApplication.removeEventListener(Event.ACTIVATE, foregrounded);
            if (thisvid.stream)
                thisvid.stream.close();
            thisvid.release();
        }
    }
}
