// The package-level natives of korvani.utils: authoring-tool commands, which
// a player cannot run.
package korvani.utils {
    // Always throws IllegalOperationError 2013.
    public native function KvExecute(command:String):String;
    // Always throws IllegalOperationError 2013.
    public native function KvEndCommand(success:Boolean, message:String):void;
}
