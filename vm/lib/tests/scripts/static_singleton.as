// A class's static initializer may name its own class: the singleton idiom
// (a static constant holding an instance made there), static functions
// called from it, and a subclass doing the same. Both initializers run when
// the script starts, so two instances exist by the first trace.
class Queue {
    public static const instance:Queue = new Queue("main");
    public static var made:int;
    public static const helper:String = Queue.describe();
    public var name:String;
    public var items:Array = [];
    public function Queue(name:String) { this.name = name; made++; }
    public static function describe():String { return "queue " + instance.name; }
}
class Special extends Queue {
    public static const special:Special = new Special();
    public function Special() { super("special"); }
}
Queue.instance.items.push(1, 2);
trace(Queue.instance.name, Queue.instance.items.length, Queue.made, Queue.helper);
trace(Special.special.name, Special.special is Queue, Queue.made);
trace(Queue.instance === Queue.instance, Special.special.items.length);
