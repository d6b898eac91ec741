// Proxy: a subclass takes over the property protocol of its instances by
// overriding the zarvel_proxy methods. Reads, writes, deletes, `in` tests,
// method calls, descendant queries and for-in / for-each steps on an
// instance call them; these bodies run when a subclass does not override
// one, and say so.
package zarvel.utils {
    import zarvel.errors.IllegalOperationError;

    public namespace zarvel_proxy = "http://www.zarvel.com/2006/actionscript/zarvel/proxy";

    [native(cls="ProxyClass", instance="ProxyObject", methods="auto")]
    public class Proxy {
        public function Proxy() {}

        zarvel_proxy function getProperty(name:*):* {
            Error.throwError(IllegalOperationError, 2088);
            return undefined;
        }
        zarvel_proxy function setProperty(name:*, value:*):void {
            Error.throwError(IllegalOperationError, 2089);
        }
        zarvel_proxy function callProperty(name:*, ...rest):* {
            Error.throwError(IllegalOperationError, 2090);
            return undefined;
        }
        zarvel_proxy function hasProperty(name:*):Boolean {
            Error.throwError(IllegalOperationError, 2091);
            return false;
        }
        zarvel_proxy function deleteProperty(name:*):Boolean {
            Error.throwError(IllegalOperationError, 2092);
            return false;
        }
        zarvel_proxy function getDescendants(name:*):* {
            Error.throwError(IllegalOperationError, 2093);
            return undefined;
        }
        zarvel_proxy function nextNameIndex(index:int):int {
            Error.throwError(IllegalOperationError, 2105);
            return 0;
        }
        zarvel_proxy function nextName(index:int):String {
            Error.throwError(IllegalOperationError, 2106);
            return null;
        }
        zarvel_proxy function nextValue(index:int):* {
            Error.throwError(IllegalOperationError, 2107);
            return undefined;
        }
        zarvel_proxy native function isAttribute(name:*):Boolean;
    }
}
