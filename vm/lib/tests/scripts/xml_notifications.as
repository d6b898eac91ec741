// Notification functions: called after the change, nearest node first, with
// (currentTarget, type, target, value, detail); their errors surface.
var log:Array = [];
function note(currentTarget:Object, type:String, target:Object, value:Object, detail:Object):void {
    var t:String = target is XML ? target.localName() : String(target);
    log.push(type + ":" + currentTarget.localName() + ":" + t + ":" + (value is XML ? value.toXMLString() : value) + ":" + detail);
}
var root:XML = <root><child><leaf/></child></root>;
root.setNotification(note);
trace(root.notification() === note);
root.child.appendChild(<added/>);
root.child.@k = "1";
root.child.@k = "2";
delete root.child.@k;
root.child.setName("kid");
trace(log.join("\n"));
log = [];
root.kid[0].setNotification(note);
root.kid.leaf = "text";
trace(log.join("\n"));
log = [];
// the child list is complete when the function sees it
var seen:Array = [];
var box:XML = <box><a/><a/><a/><b/></box>;
box.setNotification(function(ct:Object, type:String, target:Object, value:Object, detail:Object):void {
    seen.push(type + " " + box.children().length());
});
box.a = <c/>;
trace(seen.join(","));
try {
    root.setNotification(5);
} catch (e:ArgumentError) {
    trace(e.errorID);
}
root.setNotification(null);
trace(root.notification());
var thrower:XML = <t/>;
thrower.setNotification(function(...args):void { throw new Error("from notification"); });
try {
    thrower.appendChild(<x/>);
} catch (e:Error) {
    trace(e.message, thrower.children().length());
}
