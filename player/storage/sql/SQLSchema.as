// The schema objects loadSchema() gives (SqlSchemaResults.cpp builds them
// from the database's catalogue): tables and views with their columns,
// indices and triggers.
package zarvel.data {
    public class SQLSchema {
        private var _db:String;
        private var _name:String;
        private var _sql:String;

        public function SQLSchema(database:String, name:String, sql:String) {
            _db = database;
            _name = name;
            _sql = sql;
        }
        public function get database():String { return _db; }
        public function get name():String { return _name; }
        public function get sql():String { return _sql; }
    }

    public class SQLColumnSchema {
        private var _name:String;
        private var _primaryKey:Boolean;
        private var _allowNull:Boolean;
        private var _autoInc:Boolean;
        private var _dataType:String;
        private var _collSeq:String;

        public function SQLColumnSchema(name:String, primaryKey:Boolean, allowNull:Boolean, autoIncrement:Boolean,
                                        dataType:String, defaultCollationType:String) {
            _name = name;
            _primaryKey = primaryKey;
            _allowNull = allowNull;
            _autoInc = autoIncrement;
            _dataType = dataType;
            _collSeq = defaultCollationType;
        }
        public function get name():String { return _name; }
        public function get primaryKey():Boolean { return _primaryKey; }
        public function get allowNull():Boolean { return _allowNull; }
        public function get autoIncrement():Boolean { return _autoInc; }
        public function get dataType():String { return _dataType; }
        public function get defaultCollationType():String { return _collSeq; }
    }

    public class SQLTableSchema extends SQLSchema {
        private var _columns:Array;

        public function SQLTableSchema(database:String, name:String, sql:String, columns:Array) {
            super(database, name, sql);
            _columns = columns ? columns : [];
        }
        public function get columns():Array { return _columns; }
    }

    public class SQLViewSchema extends SQLTableSchema {
        public function SQLViewSchema(database:String, name:String, sql:String, columns:Array) {
            super(database, name, sql, columns);
        }
    }

    public class SQLIndexSchema extends SQLSchema {
        private var _table:String;

        public function SQLIndexSchema(database:String, name:String, sql:String, table:String) {
            super(database, name, sql);
            _table = table;
        }
        public function get table():String { return _table; }
    }

    public class SQLTriggerSchema extends SQLSchema {
        private var _table:String;

        public function SQLTriggerSchema(database:String, name:String, sql:String, table:String) {
            super(database, name, sql);
            _table = table;
        }
        public function get table():String { return _table; }
    }

    // Note the constructor's order (tables, views, indices, triggers).
    public class SQLSchemaResult {
        private var _indices:Array;
        private var _tables:Array;
        private var _triggers:Array;
        private var _views:Array;

        public function SQLSchemaResult(tables:Array, views:Array, indices:Array, triggers:Array) {
            _tables = tables ? tables : [];
            _views = views ? views : [];
            _indices = indices ? indices : [];
            _triggers = triggers ? triggers : [];
        }
        public function get indices():Array { return _indices; }
        public function get tables():Array { return _tables; }
        public function get triggers():Array { return _triggers; }
        public function get views():Array { return _views; }
    }
}
