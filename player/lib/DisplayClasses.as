// The display classes of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package zarvel.display {
    public class MorphShape extends DisplayObject {}
}
