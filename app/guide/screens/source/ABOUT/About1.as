package source.ABOUT {
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;
    import source.ClassB2;

    // The about page: four topics, each a page of its own, and its own home
    // and back buttons (both lead home). Its buttons are wired each time it
    // comes on the stage, so a topic page's back step finds them working.
    public class About1 extends MovieClip {
        public var n:Number = 1;
        public var t:Number = 941;
        public var u:Number = 0;
        public var v:Number = 0;
        public var tint1:String = "N";
        public var tint2:String = "G";
        public var tint3:String = "B";
        public var tint4:String = "G";
        public var textlayer:MovieClip = new About1txt();
        public var bhere:ClassB2 = new ClassB2(n, t, u, v, tint1, tint2, tint3, tint4);

        public function About1() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, addedtostage, false, 0, true);
        }

        internal function addedtostage(event:*):void {
            addEventListener(Event.REMOVED_FROM_STAGE, removedfromstage, false, 0, true);
            addChild(bhere);
            addChild(textlayer);
            textlayer.x = 0;
            textlayer.y = 0;
            textlayer.OviewBtn.addEventListener(MouseEvent.CLICK, oview);
            textlayer.installBtn.addEventListener(MouseEvent.CLICK, install);
            textlayer.troubBtn.addEventListener(MouseEvent.CLICK, trouble);
            textlayer.howBtn.addEventListener(MouseEvent.CLICK, howto);
            textlayer.homebtn.addEventListener(MouseEvent.CLICK, gohome);
            textlayer.backbtn.addEventListener(MouseEvent.CLICK, back1);
        }

        internal function removedfromstage(event:*):void {
            unwire();
        }

        private function unwire():void {
            textlayer.OviewBtn.removeEventListener(MouseEvent.CLICK, oview);
            textlayer.installBtn.removeEventListener(MouseEvent.CLICK, install);
            textlayer.troubBtn.removeEventListener(MouseEvent.CLICK, trouble);
            textlayer.howBtn.removeEventListener(MouseEvent.CLICK, howto);
            textlayer.homebtn.removeEventListener(MouseEvent.CLICK, gohome);
            textlayer.backbtn.removeEventListener(MouseEvent.CLICK, back1);
        }

        internal function oview(event:*):void {
            MovieClip(parent).dothis(new About2());
        }

        internal function install(event:*):void {
            MovieClip(parent).dothis(new About3());
        }

        internal function trouble(event:*):void {
            MovieClip(parent).dothis(new About4());
        }

        internal function howto(event:*):void {
            MovieClip(parent).dothis(new About5());
        }

        internal function gohome(event:*):void {
            unwire();
            MovieClip(parent).gohome(event);
        }

        // On this page the back button leads home.
        internal function back1(event:*):void {
            textlayer.howBtn.removeEventListener(MouseEvent.CLICK, howto);
            MovieClip(parent).gohome(event);
        }
    }
}
