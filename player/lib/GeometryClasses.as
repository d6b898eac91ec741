// The geometry value classes of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package zarvel.geom {
    public class ColorTransform {}
    public class Matrix {}
    public class Point {}
    public class Rectangle {}
    public class Matrix3D {}
    public class Vector3D {}
}
