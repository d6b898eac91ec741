// TextLineMirrorRegion: a rectangle of a text line that belongs to one
// content element and to that element's event mirror (or its mirrored
// group's); the line forwards the mouse events that fall on it to the
// mirror. Only lines make regions.
package zarvel.text.engine {
    import zarvel.errors.IllegalOperationError;
    import zarvel.events.EventDispatcher;
    import zarvel.geom.Rectangle;

    public final class TextLineMirrorRegion {
        internal static var making:Boolean;
        internal var _line:TextLine;
        internal var _next:TextLineMirrorRegion;
        internal var _previous:TextLineMirrorRegion;
        internal var _mirror:EventDispatcher;
        internal var _element:ContentElement;
        internal var _bounds:Rectangle;
        internal var _inside:Boolean;

        public function TextLineMirrorRegion() {
            if (!making) Error.throwError(ArgumentError, 2012, "TextLineMirrorRegion");
            making = false;
        }

        public function get textLine():TextLine { return _line; }
        public function get nextRegion():TextLineMirrorRegion { return _next; }
        public function get previousRegion():TextLineMirrorRegion { return _previous; }
        public function get mirror():EventDispatcher { return _mirror; }
        public function get bounds():Rectangle { return _bounds; }
        public function get element():ContentElement {
            if (_line._validity != TextLineValidity.VALID) Error.throwError(IllegalOperationError, 2160);
            return _element;
        }
    }
}
