package source {
    import zarvel.geom.ColorTransform;

    // The guide's five tints, applied by letter to four display objects: a
    // flat colour keeps only the object's own alpha; "N" makes it fully
    // transparent.
    public class COLORTEMPLATE extends Object {
        public var blue:ColorTransform = new ColorTransform();
        public var yellow:ColorTransform = new ColorTransform();
        public var green:ColorTransform = new ColorTransform();
        public var purple:ColorTransform = new ColorTransform();
        public var nocolor:ColorTransform = new ColorTransform();

        public function COLORTEMPLATE(object1:*, object2:*, object3:*, object4:*,
                                      letter1:*, letter2:*, letter3:*, letter4:*) {
            super();
            blue.color = 0x6CA4D8;
            yellow.color = 0xEFE8C7;
            green.color = 0xB0D68F;
            purple.color = 0xE5DBF5;
            nocolor.color = 0;
            nocolor.alphaMultiplier = 0;
            tint(object1, letter1, true);
            tint(object2, letter2, false);
            tint(object3, letter3, false);
            tint(object4, letter4, false);
        }

        // The first letter may also be "N".
        private function tint(object:*, letter:*, first:Boolean):void {
            if (letter === "G")
                object.transform.colorTransform = green;
            else if (letter === "B")
                object.transform.colorTransform = blue;
            else if (letter === "Y")
                object.transform.colorTransform = yellow;
            else if (letter === "P")
                object.transform.colorTransform = purple;
            else if (first && letter === "N")
                object.transform.colorTransform = nocolor;
        }
    }
}
