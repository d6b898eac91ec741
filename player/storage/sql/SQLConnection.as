// SQLConnection: a connection to a database file (or one in memory),
// opened synchronously (open: every operation runs at once and throws its
// SQLError) or asynchronously (openAsync: operations queue on the
// connection's own thread and report through events or a Responder).
// This half checks the caller's arguments and the connection's state and
// builds the SQL text of transactions and savepoints; the natives
// (SQLConnectionObject.cpp) make and submit the commands.
package zarvel.data {
    import zarvel.errors.IllegalOperationError;
    import zarvel.events.EventDispatcher;
    import zarvel.events.SQLUpdateEvent;
    import zarvel.net.Responder;
    import zarvel.system.Security;
    import zarvel.utils.ByteArray;

    [native(cls="SQLConnectionClass", instance="SQLConnectionObject", methods="auto")]
    public class SQLConnection extends EventDispatcher {
        private static const SAVEPOINT_PREFIX:String = "$tuvo_sp$";
        private static const kApplicationFeatureSecurityError:uint = 3205;

        // Set by begin and setSavepoint, cleared by commit, rollback and
        // close: while set, the transaction checks pass even before the
        // connection reports its transaction (an asynchronous begin still
        // queued).
        private var _allowCommitRollback:Boolean = false;
        // The names setSavepoint made, as a stack.
        private var _savepoints:Array;

        public static function get isSupported():Boolean { return true; }

        public function SQLConnection() {
            super();
            if (Security.sandboxType != Security.APPLICATION)
                Error.throwError(SecurityError, kApplicationFeatureSecurityError);
        }

        // ---- checks ----
        private function checkConnected():void {
            if (!connected)
                Error.throwError(IllegalOperationError, 3104);
        }
        private function checkNotInTransaction():void {
            if (inTransaction)
                Error.throwError(IllegalOperationError, 3103);
        }
        private function checkTransactionActive():void {
            if (!_allowCommitRollback && !inTransaction)
                Error.throwError(IllegalOperationError, 3105);
        }
        private function checkKey(key:ByteArray, reference:Object):void {
            if (key != null && key.length != 16)
                Error.throwError(ArgumentError, 3140);
            if (key != null && reference == null)
                Error.throwError(ArgumentError, 3141);
        }
        private function checkName(name:String):void {
            if (name == null || name.length == 0)
                Error.throwError(ArgumentError, 3102);
        }

        // A savepoint's name as an identifier of the SQL text: a given name
        // as it is, or a name of our own for setSavepoint (the last of them
        // for the others); a quote inside the name is doubled, so the name
        // stays one identifier whatever it holds.
        private function getSavepointName(name:String, setting:Boolean):String {
            if (name == null) {
                if (!_savepoints)
                    _savepoints = [];
                if (setting) {
                    name = SAVEPOINT_PREFIX + _savepoints.length;
                    _savepoints.push(name);
                } else {
                    name = _savepoints.length ? String(_savepoints.pop()) : "";
                }
            } else if (name.length == 0) {
                Error.throwError(ArgumentError, 3141);
            }
            return "\"" + name.split("\"").join("\"\"") + "\"";
        }

        // ---- opening and closing ----
        public function open(reference:Object = null, openMode:String = "create", autoCompact:Boolean = false,
                             pageSize:int = 1024, encryptionKey:ByteArray = null):void {
            if (connected)
                Error.throwError(IllegalOperationError, 3101);
            checkKey(encryptionKey, reference);
            internalOpen(reference, openMode, autoCompact, pageSize, encryptionKey);
        }
        public function openAsync(reference:Object = null, openMode:String = "create", responder:Responder = null,
                                  autoCompact:Boolean = false, pageSize:int = 1024,
                                  encryptionKey:ByteArray = null):void {
            if (connected)
                Error.throwError(IllegalOperationError, 3101);
            checkKey(encryptionKey, reference);
            internalOpenAsync(reference, openMode, responder, autoCompact, pageSize, encryptionKey);
        }
        public function close(responder:Responder = null):void {
            _allowCommitRollback = false;
            internalClose(responder);
        }
        public function attach(name:String, reference:Object = null, responder:Responder = null,
                               encryptionKey:ByteArray = null):void {
            checkName(name);
            checkConnected();
            checkNotInTransaction();
            checkKey(encryptionKey, reference);
            internalAttach(name, reference, responder, encryptionKey);
        }
        public function detach(name:String, responder:Responder = null):void {
            checkName(name);
            checkConnected();
            checkNotInTransaction();
            internalDetach(name, responder);
        }
        public function reencrypt(newEncryptionKey:ByteArray, responder:Responder = null):void {
            checkConnected();
            checkNotInTransaction();
            checkKey(newEncryptionKey, {});
            if (newEncryptionKey == null)
                Error.throwError(ArgumentError, 2007, "newEncryptionKey");
            internalRekey(newEncryptionKey, responder);
        }

        // ---- transactions ----
        public function begin(option:String = null, responder:Responder = null):void {
            checkConnected();
            if (!inTransaction) {
                if (option != null && option != SQLTransactionLockType.DEFERRED &&
                    option != SQLTransactionLockType.EXCLUSIVE && option != SQLTransactionLockType.IMMEDIATE)
                    Error.throwError(ArgumentError, 3112);
                internalBegin("begin " + (option == null ? "" : option) + ";", responder);
            }
            _allowCommitRollback = true;
        }
        public function commit(responder:Responder = null):void {
            checkConnected();
            checkTransactionActive();
            _allowCommitRollback = false;
            internalCommit(responder);
        }
        public function rollback(responder:Responder = null):void {
            checkConnected();
            checkTransactionActive();
            _allowCommitRollback = false;
            internalRollback(responder);
        }
        public function setSavepoint(name:String = null, responder:Responder = null):void {
            checkConnected();
            internalSetSavepoint("savepoint " + getSavepointName(name, true) + ";", responder);
            _allowCommitRollback = true;
        }
        public function releaseSavepoint(name:String = null, responder:Responder = null):void {
            checkConnected();
            checkTransactionActive();
            internalReleaseSavepoint("release savepoint " + getSavepointName(name, false) + ";", responder);
        }
        public function rollbackToSavepoint(name:String = null, responder:Responder = null):void {
            checkConnected();
            checkTransactionActive();
            internalRollbackSavepoint("rollback to " + getSavepointName(name, false) + ";", responder);
        }

        // ---- maintenance ----
        public function analyze(resourceName:String = null, responder:Responder = null):void {
            checkConnected();
            internalAnalyze(resourceName, responder);
        }
        public function deanalyze(responder:Responder = null):void {
            checkConnected();
            checkNotInTransaction();
            internalDeanalyze(responder);
        }
        public function compact(responder:Responder = null):void {
            checkConnected();
            checkNotInTransaction();
            internalClean(responder);
        }
        public function cancel(responder:Responder = null):void {
            checkConnected();
            internalCancel(responder);
        }
        public function loadSchema(type:Class = null, name:String = null, database:String = "main",
                                   includeColumnSchema:Boolean = true, responder:Responder = null):void {
            checkConnected();
            var kind:String = null;
            if (type === SQLIndexSchema)
                kind = "index";
            else if (type === SQLTableSchema)
                kind = "table";
            else if (type === SQLTriggerSchema)
                kind = "trigger";
            else if (type === SQLViewSchema)
                kind = "view";
            else if (type != null)
                Error.throwError(ArgumentError, 3111);
            internalLoadSchema(kind, name, database, includeColumnSchema, responder);
        }

        // ---- properties ----
        public function set cacheSize(value:uint):void {
            checkConnected();
            checkNotInTransaction();
            internalSetCacheSize(value);
        }
        public function get columnNameStyle():String {
            return connected ? internalGetColumnNameStyle() : SQLColumnNameStyle.DEFAULT;
        }
        public function set columnNameStyle(value:String):void {
            checkConnected();
            internalSetColumnNameStyle(value);
        }
        public function get lastInsertRowID():Number { return connected ? internalGetLastInsertRowID() : 0; }

        // The update listeners are counted: the engine's update hook is on
        // only while there is one.
        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                                  priority:int = 0, useWeakReference:Boolean = false):void {
            super.addEventListener(type, listener, useCapture, priority, useWeakReference);
            if (isUpdateType(type) && hasEventListener(type))
                registerUpdateNotification();
        }
        override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void {
            if (isUpdateType(type) && hasEventListener(type))
                unregisterUpdateNotification();
            super.removeEventListener(type, listener, useCapture);
        }
        private static function isUpdateType(type:String):Boolean {
            return type == SQLUpdateEvent.UPDATE || type == SQLUpdateEvent.INSERT || type == SQLUpdateEvent.DELETE;
        }

        public native function get autoCompact():Boolean;
        public native function get cacheSize():uint;
        public native function get pageSize():uint;
        public native function get totalChanges():Number;
        public native function get inTransaction():Boolean;
        public native function get connected():Boolean;
        public native function getSchemaResult():SQLSchemaResult;

        private native function internalOpen(reference:Object, openMode:String, autoCompact:Boolean, pageSize:int,
                                             encryptionKey:ByteArray):void;
        private native function internalOpenAsync(reference:Object, openMode:String, responder:Responder,
                                                  autoCompact:Boolean, pageSize:int, encryptionKey:ByteArray):void;
        private native function internalClose(responder:Responder):void;
        private native function internalBegin(sql:String, responder:Responder):void;
        private native function internalCommit(responder:Responder):void;
        private native function internalRollback(responder:Responder):void;
        private native function internalSetSavepoint(sql:String, responder:Responder):void;
        private native function internalReleaseSavepoint(sql:String, responder:Responder):void;
        private native function internalRollbackSavepoint(sql:String, responder:Responder):void;
        private native function internalAnalyze(resourceName:String, responder:Responder):void;
        private native function internalDeanalyze(responder:Responder):void;
        private native function internalClean(responder:Responder):void;
        private native function internalAttach(name:String, reference:Object, responder:Responder,
                                               encryptionKey:ByteArray):void;
        private native function internalDetach(name:String, responder:Responder):void;
        private native function internalRekey(newEncryptionKey:ByteArray, responder:Responder):void;
        private native function internalLoadSchema(type:String, name:String, database:String,
                                                   includeColumnSchema:Boolean, responder:Responder):void;
        private native function internalCancel(responder:Responder):void;
        private native function internalSetCacheSize(value:uint):void;
        private native function internalGetLastInsertRowID():Number;
        private native function internalGetColumnNameStyle():String;
        private native function internalSetColumnNameStyle(value:String):void;
        private native function registerUpdateNotification():void;
        private native function unregisterUpdateNotification():void;
    }
}
