// MovieClip: a Sprite with a timeline. Frame scripts are functions set for
// frames (0-based) that run when the clip enters the frame, in the frame's
// queued script work (natives in MovieClipObject.cpp).
package zarvel.display {
    [native(cls="MovieClipClass", instance="MovieClipObject", methods="auto")]
    public dynamic class MovieClip extends Sprite {
        public function MovieClip() { super(); }

        // Pairs of (frame, function); a value that is no object clears the
        // frame's script. ArgumentError 2001 for fewer than two or an odd
        // number of arguments.
        public native function addFrameScript(... pairs):void;
    }
}
