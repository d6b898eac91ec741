// The text engine classes of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package zarvel.text.engine {
    import zarvel.display.DisplayObjectContainer;

    public class TextLineMirrorRegion {}
    public class TextJustifier {}
    public class ContentElement {}
    public class GraphicElement extends ContentElement {}
    public class GroupElement extends ContentElement {}
    public class TextElement extends ContentElement {}
    public class SpaceJustifier extends TextJustifier {}
    public class EastAsianJustifier extends TextJustifier {}
    public class TextLine extends DisplayObjectContainer {}
}
