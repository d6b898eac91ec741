// The display classes of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package zarvel.display {
    import zarvel.events.EventDispatcher;

    public class NativeMenu extends EventDispatcher {}
    public class NativeMenuItem extends EventDispatcher {}
    public class MorphShape extends DisplayObject {}
}
