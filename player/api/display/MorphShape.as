// MorphShape: the script object of a morph shape a timeline placed. Only
// the player makes them, from the movie's definitions: script cannot.
package zarvel.display {
    [native(cls="MorphShapeClass")]
    public class MorphShape extends DisplayObject {}
}
