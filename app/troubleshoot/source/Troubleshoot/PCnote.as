package source.Troubleshoot {
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;
    import source.ClassB2;
    import source.TWMAIN;

    // A note that an installation screen lays over itself, outside the
    // history: a blue backdrop with the PC ("pc") or the Mac note (any other
    // kind) on it; its OK button takes it away and shows the navigation
    // bar's back button. A note is made for every opening and not used
    // again.
    public class PCnote extends MovieClip {
        internal var content:MovieClip = null;
        internal var n:Number = 1;
        internal var t:Number = 155;
        internal var u:Number = 379;
        internal var v:Number = 138;
        internal var tint1:String = "B";
        internal var tint2:String = "B";
        internal var tint3:String = "Y";
        internal var tint4:String = "G";
        internal var putertype:String;

        public function PCnote(kind:*) {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
            putertype = String(kind);
        }

        internal function onstage(e:*):void {
            content = putertype === "pc" ? new pcdata() : new macdata();
            addChild(new ClassB2(n, t, u, v, tint1, tint2, tint3, tint4));
            addChild(content);
            TWMAIN.navbar.visible = true;
            content.okBtn.addEventListener(MouseEvent.CLICK, closethis);
        }

        internal function closethis(e:*):void {
            MovieClip(parent).removeChild(this);
            TWMAIN.navbar.backbutton.visible = true;
        }

        internal function offstage(e:*):void {
            removeEventListener(Event.ADDED_TO_STAGE, onstage);
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }
    }
}
