// The media classes of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package zarvel.media {
    import zarvel.display.DisplayObject;
    import zarvel.events.EventDispatcher;

    public dynamic class ID3Info {}
    public class SoundTransform {}
    public class SoundChannel extends EventDispatcher {}
    public class Video extends DisplayObject {}
}
