// Error and the error classes of the builtin library.
package {
    [native(cls="ErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class Error {
        public static const length:int = 1;
        public var message:*;
        public var name:*;
        private var _errorID:int;

        prototype.name = "Error";
        prototype.message = "Error";
        prototype.toString = function():String {
            return this.message === "" ? String(this.name) : String(this.name + ": " + this.message);
        };
        prototype.setPropertyIsEnumerable("toString", false);

        public function Error(message:* = "", id:* = 0) {
            this.message = message;
            this._errorID = id;
            this.name = prototype.name;
        }
        public function get errorID():int { return _errorID; }
        // The error's text, a line feed and the stack when it was made;
        // null unless stack traces are on or a debugger is attached.
        public native function getStackTrace():String;

        // The message text of an id from the VM's table.
        public static native function getErrorMessage(index:int):String;
        // Throws a new instance of type with the message text of index,
        // "%1" to "%6" replaced by the rest arguments' text.
        public static native function throwError(type:Class, index:uint, ...rest):*;
    }

    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class DefinitionError extends Error {
        public static const length:int = 1;
        prototype.name = "DefinitionError";
        public function DefinitionError(message:* = "", id:* = 0) { super(message, id); name = prototype.name; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class EvalError extends Error {
        public static const length:int = 1;
        prototype.name = "EvalError";
        public function EvalError(message:* = "", id:* = 0) { super(message, id); name = prototype.name; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class RangeError extends Error {
        public static const length:int = 1;
        prototype.name = "RangeError";
        public function RangeError(message:* = "", id:* = 0) { super(message, id); name = prototype.name; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class ReferenceError extends Error {
        public static const length:int = 1;
        prototype.name = "ReferenceError";
        public function ReferenceError(message:* = "", id:* = 0) { super(message, id); name = prototype.name; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class SecurityError extends Error {
        public static const length:int = 1;
        prototype.name = "SecurityError";
        public function SecurityError(message:* = "", id:* = 0) { super(message, id); name = prototype.name; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class SyntaxError extends Error {
        public static const length:int = 1;
        prototype.name = "SyntaxError";
        public function SyntaxError(message:* = "", id:* = 0) { super(message, id); name = prototype.name; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class TypeError extends Error {
        public static const length:int = 1;
        prototype.name = "TypeError";
        public function TypeError(message:* = "", id:* = 0) { super(message, id); name = prototype.name; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class URIError extends Error {
        public static const length:int = 1;
        prototype.name = "URIError";
        public function URIError(message:* = "", id:* = 0) { super(message, id); name = prototype.name; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class VerifyError extends Error {
        public static const length:int = 1;
        prototype.name = "VerifyError";
        public function VerifyError(message:* = "", id:* = 0) { super(message, id); name = prototype.name; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class UninitializedError extends Error {
        public static const length:int = 1;
        prototype.name = "UninitializedError";
        public function UninitializedError(message:* = "", id:* = 0) { super(message, id); name = prototype.name; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class ArgumentError extends Error {
        public static const length:int = 1;
        prototype.name = "ArgumentError";
        public function ArgumentError(message:* = "", id:* = 0) { super(message, id); name = prototype.name; }
    }
}

package zarvel.errors {
    public dynamic class IOError extends Error {
        public function IOError(message:String = "", id:int = 0) { super(message, id); }
    }
    public dynamic class MemoryError extends Error {
        public function MemoryError(message:String = "", id:int = 0) { super(message, id); }
    }
    public dynamic class IllegalOperationError extends Error {
        public function IllegalOperationError(message:String = "", id:int = 0) { super(message, id); }
    }
    public dynamic class EOFError extends IOError {
        public function EOFError(message:String = "", id:int = 0) { super(message, id); }
    }
    public dynamic class ScriptTimeoutError extends Error {
        public function ScriptTimeoutError(message:String = "", id:int = 0) { super(message, id); }
    }
    public dynamic class StackOverflowError extends Error {
        public function StackOverflowError(message:String = "", id:int = 0) { super(message, id); }
    }
    public dynamic class InvalidSWFError extends Error {
        public function InvalidSWFError(message:String = "", id:int = 0) { super(message, id); }
    }
}
