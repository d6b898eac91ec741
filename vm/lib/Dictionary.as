// Dictionary: a dynamic object whose keys may be objects, compared by
// identity rather than by their string form. With weakKeys its object keys
// do not keep their objects alive: an entry goes away once its key object
// has been collected.
package zarvel.utils {
    [native(cls="DictionaryClass", instance="DictionaryObject", methods="auto")]
    public dynamic class Dictionary {
        public function Dictionary(weakKeys:Boolean = false) {
            init(weakKeys);
        }

        {
            // JSON writes a Dictionary as its class name.
            prototype.toJSON = function(key:* = undefined):* { return "Dictionary"; };
            _dontEnumPrototype(prototype);
        }

        private native function init(weakKeys:Boolean):void;
    }
}
