package source.COMMON {
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.net.URLRequest;

    // A narration request: the file to play and the id of its cue list. A
    // menu dispatches it on itself; the document class catches it in the
    // capture phase.
    public class CustomSoundEvent extends Event {
        public static const CUSTOMSOUND:String = "customsound";
        public var soundmessage:URLRequest;
        public var IDstring:String;
        public var MC1:MovieClip;
        public var MC2:MovieClip;
        public var MC3:MovieClip;
        public var MC4:MovieClip;

        public function CustomSoundEvent(type:String, soundmessage:URLRequest, IDstring:String = null,
                                         MC1:MovieClip = null, MC2:MovieClip = null, MC3:MovieClip = null,
                                         MC4:MovieClip = null, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
            this.soundmessage = soundmessage;
            this.IDstring = IDstring;
            this.MC1 = MC1;
            this.MC2 = MC2;
            this.MC3 = MC3;
            this.MC4 = MC4;
        }

        override public function clone():Event {
            return new CustomSoundEvent(type, soundmessage, IDstring, MC1, MC2, MC3, MC4, bubbles, cancelable);
        }
    }
}
