// Getters of a class instance and a proxy's enumeration run script code in
// the middle of JSON.stringify; a toJSON they put on a prototype is found
// by every object written after them.
import zarvel.utils.Proxy;
import zarvel.utils.zarvel_proxy;

use namespace zarvel_proxy;

class Sets {
    public function get a():int {
        Object.prototype.toJSON = function (k:String):String { return "O:" + k; };
        return 1;
    }
}
trace(JSON.stringify([{x: 1}, [1], new Sets(), {x: 2}, [2]]));
delete Object.prototype.toJSON;

dynamic class Lister extends Proxy {
    override zarvel_proxy function nextNameIndex(index:int):int {
        if (index == 1)
            Array.prototype.toJSON = function (k:String):String { return "A:" + k; };
        return index < 2 ? index + 1 : 0;
    }
    override zarvel_proxy function hasProperty(name:*):Boolean { return false; }
    override zarvel_proxy function getProperty(name:*):* { return undefined; }
    override zarvel_proxy function nextName(index:int):String { return "p" + index; }
    override zarvel_proxy function nextValue(index:int):* { return [index]; }
}
trace(JSON.stringify([[0], {y: 1}, new Lister(), [3], {z: [4]}]));
delete Array.prototype.toJSON;
trace(JSON.stringify([[0], {y: 1}]));
