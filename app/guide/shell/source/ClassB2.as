package source {
    import zarvel.display.Sprite;

    // A backdrop column 640 wide: n boxes (1 to 4) with gaps of `space`,
    // the first n - 1 of the given heights and the last reaching down to 941.
    public class ClassB2 extends Sprite {
        public var box1:Sprite = new BOX();
        public var box2:Sprite = new BOX();
        public var box3:Sprite = new BOX();
        public var box4:Sprite = new BOX();
        public var space:Number = 11;

        public function ClassB2(n:*, height1:*, height2:*, height3:*,
                                letter1:*, letter2:*, letter3:*, letter4:*) {
            super();
            box4.width = 640;
            box3.width = 640;
            box2.width = 640;
            box1.width = 640;
            new COLORTEMPLATE(box1, box2, box3, box4, letter1, letter2, letter3, letter4);
            box1.height = Number(height1);
            box2.height = Number(height2);
            box3.height = Number(height3);
            if (n === 1) {
                addChild(box1);
            } else if (n === 2) {
                addChild(box1);
                addChild(box2);
                box2.y = height1 + space;
            } else if (n === 3) {
                addChild(box1);
                addChild(box2);
                addChild(box3);
                box2.y = height1 + space;
                box3.y = height1 + height2 + 2 * space;
            } else if (n === 4) {
                addChild(box1);
                addChild(box2);
                addChild(box3);
                addChild(box4);
                box2.y = height1 + space;
                box3.y = height1 + height2 + 2 * space;
                box4.y = height1 + height2 + height3 + 3 * space;
            }
            if (n == 1)
                box1.height = 941;
            if (n == 2)
                box2.height = 930 - height1;
            if (n == 3)
                box3.height = 919 - (height1 + height2);
            box4.height = 908 - (height1 + height2 + height3);
        }
    }
}
