// The network classes of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package zarvel.net {
    import zarvel.events.EventDispatcher;

    public class FileReference extends EventDispatcher {}
}
