// The error of a failed SQL operation (its id, the engine's details, the
// detail id and arguments, the operation that failed), and the names of
// those operations. dispatchSQLError (SqlErrors.cpp) builds it.
package zarvel.errors {
    public class SQLError extends Error {
        private var _details:String;
        private var _detailID:int;
        private var _detailArgs:Array;
        private var _operation:String;

        public function SQLError(operation:String, details:String = "", message:String = "", id:int = 0,
                                 detailID:int = -1, detailArgs:Array = null) {
            super(message, id);
            _operation = operation;
            _details = details ? details : "";
            _detailID = detailID;
            _detailArgs = detailArgs ? detailArgs : [];
        }
        public function get details():String { return _details; }
        public function get detailID():int { return _detailID; }
        public function get detailArguments():Array { return _detailArgs; }
        public function get operation():String { return _operation; }
        public function toString():String {
            var text:String = "SQLError: '" + message + "', details:'" + _details + "', operation:'" + _operation + "'";
            if (_detailID != -1)
                text += ", detailID:'" + _detailID + "'";
            return text;
        }
    }

    // Each constant's name is the name of an operation's command.
    public class SQLErrorOperation {
        public static const ANALYZE:String = "analyze";
        public static const ATTACH:String = "attach";
        public static const BEGIN:String = "begin";
        public static const COMPACT:String = "compact";
        public static const COMMIT:String = "commit";
        public static const CLOSE:String = "close";
        public static const DEANALYZE:String = "deanalyze";
        public static const DETACH:String = "detach";
        public static const EXECUTE:String = "execute";
        public static const OPEN:String = "open";
        public static const REENCRYPT:String = "reencrypt";
        public static const ROLLBACK:String = "rollback";
        public static const SCHEMA:String = "schema";
        public static const SET_SAVEPOINT:String = "setSavepoint";
        public static const RELEASE_SAVEPOINT:String = "releaseSavepoint";
        public static const ROLLBACK_TO_SAVEPOINT:String = "rollbackToSavepoint";
    }
}
