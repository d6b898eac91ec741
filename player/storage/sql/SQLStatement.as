// SQLStatement: one SQL statement run on an SQLConnection, with its
// parameters, the class its result rows are made of and the results not yet
// taken. This half checks the statement's state; the natives
// (SQLStatementObject.cpp) hand the execution to the connection.
package zarvel.data {
    import zarvel.errors.IllegalOperationError;
    import zarvel.events.EventDispatcher;
    import zarvel.net.Responder;
    import zarvel.system.Security;

    [native(cls="SQLStatementClass", instance="SQLStatementObject", methods="auto")]
    public class SQLStatement extends EventDispatcher {
        private static const kApplicationFeatureSecurityError:uint = 3205;

        // Set when the text changes while a prepared statement exists: the
        // next execute prepares the new text.
        private var _finalize:Boolean = false;
        private var _sql:String = "";
        private var _params:Object = new Object();

        public function SQLStatement() {
            super();
            if (Security.sandboxType != Security.APPLICATION)
                Error.throwError(SecurityError, kApplicationFeatureSecurityError);
        }

        public function get text():String { return _sql; }
        public function set text(value:String):void {
            if (value == _sql)
                return;
            if (executing)
                Error.throwError(IllegalOperationError, 3106);
            _finalize = prepared;
            _sql = value.replace(/\r/g, "\n");
        }
        public function get parameters():Object { return _params; }
        public function clearParameters():void { _params = new Object(); }
        public function get executing():Boolean { return isExecuting(); }

        public function execute(prefetch:int = -1, responder:Responder = null):void {
            checkReady();
            if (_finalize && !isSQLComplete(_sql))
                _sql += ";";
            internalExecute(_sql, _params, _finalize, prefetch, responder);
            _finalize = false;
        }
        public function next(prefetch:int = -1, responder:Responder = null):void {
            if (!executing)
                Error.throwError(IllegalOperationError, 3107, "SQLStatement.next");
            internalNext(prefetch, responder);
        }
        public function cancel():void {
            if (executing)
                internalCancel();
        }

        private function checkReady():void {
            if (isExecuting())
                Error.throwError(IllegalOperationError, 3110);
            if (_sql == null || _sql.length == 0)
                Error.throwError(IllegalOperationError, 3108);
            var connection:SQLConnection = sqlConnection;
            if (connection == null)
                Error.throwError(IllegalOperationError, 3109);
            if (!connection.connected)
                Error.throwError(IllegalOperationError, 3104);
        }

        public native function get sqlConnection():SQLConnection;
        public native function set sqlConnection(value:SQLConnection):void;
        public native function get itemClass():Class;
        public native function set itemClass(value:Class):void;
        public native function get prepared():Boolean;
        public native function getResult():SQLResult;

        private native function isExecuting():Boolean;
        private native function isSQLComplete(sql:String):Boolean;
        private native function internalExecute(sql:String, parameters:Object, finalize:Boolean, prefetch:int,
                                                responder:Responder):void;
        private native function internalNext(prefetch:int, responder:Responder):void;
        private native function internalCancel():void;
    }
}
