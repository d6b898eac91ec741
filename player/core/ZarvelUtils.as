// The package-level natives of zarvel.utils.
package zarvel.utils {
    // Milliseconds since the player's top level was made.
    public native function getTimer():int;
    // Percent-escapes every byte of the text's UTF-8 form but ASCII letters
    // and digits.
    public native function escapeMultiByte(value:String):String;
    // Decodes the percent escapes of a text.
    public native function unescapeMultiByte(value:String):String;
    // A class, function, variable or constant by its qualified name
    // ("a.b.C", "a.b::C", "Vector.<a.b.C>") in the caller's domain.
    public native function getDefinitionByName(name:String):Object;
}
