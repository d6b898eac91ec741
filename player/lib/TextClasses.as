// The text classes of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package zarvel.text {
    import zarvel.display.InteractiveObject;

    public class StageTextContentType {}
    public class StageTextImpl extends InteractiveObject {}
}
