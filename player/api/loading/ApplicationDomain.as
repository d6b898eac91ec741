// ApplicationDomain: the script handle of one domain of definitions, chained
// to its base, with the domain's memory (natives in
// ApplicationDomainObject.cpp).
package zarvel.system {
    import zarvel.utils.ByteArray;

    [native(cls="ApplicationDomainClass", instance="ApplicationDomainObject", methods="auto")]
    public final class ApplicationDomain {
        public function ApplicationDomain(parentDomain:ApplicationDomain = null) {
            super();
            ctor(parentDomain);
        }
        private native function ctor(parent:ApplicationDomain):void;
        public static native function get currentDomain():ApplicationDomain;
        public static native function get MIN_DOMAIN_MEMORY_LENGTH():uint;
        public native function get parentDomain():ApplicationDomain;
        public native function getDefinition(name:String):Object;
        public native function hasDefinition(name:String):Boolean;
        public function getQualifiedDefinitionNames():Vector.<String> {
            var list:Array = _definitionNames();
            if (list == null)
                return null;
            var names:Vector.<String> = new Vector.<String>();
            for (var i:int = 0; i < list.length; ++i)
                names.push(list[i]);
            return names;
        }
        private native function _definitionNames():Array;
        public native function get domainMemory():ByteArray;
        public native function set domainMemory(mem:ByteArray):void;
    }
}
