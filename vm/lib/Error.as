// Error and the error classes of the builtin library.
package {
    [native(cls="ErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class Error {
        public static const length:int = 1;
        public var message:*;
        public var name:*;
        private var _errorID:int;

        public function Error(message:* = "", id:* = 0) {
            this.message = message;
            this._errorID = id;
            this.name = "Error";
        }
        public function get errorID():int { return _errorID; }
    }

    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class DefinitionError extends Error {
        public function DefinitionError(message:* = "", id:* = 0) { super(message, id); name = "DefinitionError"; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class EvalError extends Error {
        public function EvalError(message:* = "", id:* = 0) { super(message, id); name = "EvalError"; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class RangeError extends Error {
        public function RangeError(message:* = "", id:* = 0) { super(message, id); name = "RangeError"; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class ReferenceError extends Error {
        public function ReferenceError(message:* = "", id:* = 0) { super(message, id); name = "ReferenceError"; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class SecurityError extends Error {
        public function SecurityError(message:* = "", id:* = 0) { super(message, id); name = "SecurityError"; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class SyntaxError extends Error {
        public function SyntaxError(message:* = "", id:* = 0) { super(message, id); name = "SyntaxError"; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class TypeError extends Error {
        public function TypeError(message:* = "", id:* = 0) { super(message, id); name = "TypeError"; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class URIError extends Error {
        public function URIError(message:* = "", id:* = 0) { super(message, id); name = "URIError"; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class VerifyError extends Error {
        public function VerifyError(message:* = "", id:* = 0) { super(message, id); name = "VerifyError"; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class UninitializedError extends Error {
        public function UninitializedError(message:* = "", id:* = 0) { super(message, id); name = "UninitializedError"; }
    }
    [native(cls="NativeErrorClass", instance="ErrorObject", methods="auto")]
    public dynamic class ArgumentError extends Error {
        public function ArgumentError(message:* = "", id:* = 0) { super(message, id); name = "ArgumentError"; }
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
