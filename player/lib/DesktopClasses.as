// The desktop classes of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package zarvel.desktop {
    import zarvel.events.EventDispatcher;

    public class Clipboard {}
    public class NativeApplication extends EventDispatcher {}
}
