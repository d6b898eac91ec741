// Responder: the two functions an asynchronous call answers through, one
// for its result and one for a status or failure (ResponderObject.cpp).
package zarvel.net {
    [native(cls="ResponderClass", instance="ResponderObject", methods="auto")]
    public class Responder {
        public function Responder(result:Function, status:Function = null) {
            ctor(result, status);
        }
        private native function ctor(result:Function, status:Function):void;
    }
}
