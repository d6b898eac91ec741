package source.ABOUT {
    import zarvel.display.MovieClip;
    import zarvel.events.MouseEvent;
    import source.ClassB2;

    // The about page on the how-to basics: landscape art turned 90 degrees onto the
    // column, with its own back and home buttons.
    public class About5 extends MovieClip {
        public var n:Number = 1;
        public var t:Number = 941;
        public var u:Number = 0;
        public var v:Number = 0;
        public var tint1:String = "N";
        public var tint2:String = "G";
        public var tint3:String = "B";
        public var tint4:String = "G";
        public var textlayer:MovieClip = new About5txt();
        public var bhere:ClassB2 = new ClassB2(n, t, u, v, tint1, tint2, tint3, tint4);

        public function About5() {
            super();
            addChild(bhere);
            addChild(textlayer);
            textlayer.x = 0;
            textlayer.y = 0;
            textlayer.rotation = 90;
            textlayer.backbtn.addEventListener(MouseEvent.CLICK, back1);
            textlayer.homebtn.addEventListener(MouseEvent.CLICK, gohome);
        }

        // The click arrives as its string form.
        internal function back1(message:String):void {
            textlayer.backbtn.removeEventListener(MouseEvent.CLICK, back1);
            MovieClip(parent).gobackto(message);
        }

        internal function gohome(event:*):void {
            textlayer.backbtn.removeEventListener(MouseEvent.CLICK, back1);
            textlayer.homebtn.removeEventListener(MouseEvent.CLICK, gohome);
            MovieClip(parent).gohome(event);
        }
    }
}
