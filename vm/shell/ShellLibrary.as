// What a program run by tuvo-shell finds beside the builtin block.
package {
    // Writes its values to the shell's output, separated by spaces, and a
    // line feed.
    public native function trace(...values):void;
}
