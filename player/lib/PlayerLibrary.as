// The main script of the player library block (compiled last). The
// package-level functions of the player library live here.
package {
    // Writes its values, converted to strings and separated by spaces, as
    // one line of the player's trace output.
    public native function trace(...values):void;
}
