// The reflection functions of zarvel.utils: the builtin library's own, under
// the names the player's packages give them.
package zarvel.utils {
    import orvane.getQualifiedClassName;
    import orvane.getQualifiedSuperclassName;

    // "pkg::Name" of a value's class ("Name" in the unnamed package).
    public function getQualifiedClassName(value:*):String {
        return orvane.getQualifiedClassName(value);
    }

    // The qualified name of the base class of a value's class, or null.
    public function getQualifiedSuperclassName(value:*):String {
        return orvane.getQualifiedSuperclassName(value);
    }
}
