// The legacy XML document classes of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package zarvel.xml {
    public class XMLNode {}
    public class XMLDocument extends XMLNode {}
}
