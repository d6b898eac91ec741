package Tidewell8_21_zla {
    import zarvel.display.MovieClip;

    // The protocol adapter's blinking status light: 71 frames played over
    // and over.
    public dynamic class PAlightzarvel_183 extends MovieClip {
        public function PAlightzarvel_183() {
            super();
            addFrameScript(70, frame71);
        }

        internal function frame71():void {
            gotoAndPlay(1);
        }
    }
}
