// The media classes of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package zarvel.media {
    import zarvel.display.DisplayObject;

    public class Video extends DisplayObject {}
}
