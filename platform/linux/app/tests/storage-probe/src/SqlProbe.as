// The SQL database's store-time conversions through SQLConnection and
// SQLStatement: literals, expressions, INSERT ... SELECT, UPDATE, a column's
// default and parameters, into columns of each affinity, in the file
// "probe.db" of the application's storage; then the rows read back. And the
// checks that follow the runtime that made a database: a trigger with a
// qualified table name, refused in the runtime's own database and taken in
// "old.db" (a file this runtime never stamped), when there is one.
package {
    import zarvel.data.*;
    import zarvel.errors.SQLError;
    import zarvel.filesystem.File;
    import zarvel.utils.ByteArray;

    public class SqlProbe {
        private var c:SQLConnection = new SQLConnection();

        private function run(sql:String, params:Object = null):SQLResult {
            var s:SQLStatement = new SQLStatement();
            s.sqlConnection = c;
            s.text = sql;
            for (var k:String in params)
                s.parameters[k] = params[k];
            s.execute();
            return s.getResult();
        }

        private function attempt(label:String, sql:String, params:Object = null):void {
            try {
                run(sql, params);
                trace(label + ' stored');
            } catch (e:SQLError) {
                trace(label + ' ' + e.errorID + ' ' + e.detailID);
            }
        }

        private static function shown(v:*):String {
            if (v is Date)
                return 'Date ' + v.getFullYear() + '-' + (v.getMonth() + 1) + '-' + v.getDate() + ' ' + v.getHours() +
                       ':' + v.getMinutes() + ':' + v.getSeconds();
            if (v is ByteArray) {
                var bytes:Array = [];
                for (var i:int = 0; i < v.length; i++)
                    bytes.push(v[i]);
                return 'ByteArray ' + bytes.join(',');
            }
            if (v === null)
                return 'null';
            return (typeof v) + ' ' + v;
        }

        public function conversions():void {
            var file:File = File.applicationStorageDirectory.resolvePath('probe.db');
            c.open(file);
            run('CREATE TABLE t (id INTEGER PRIMARY KEY, n NUMBER, i INTEGER, d DATE, b BOOLEAN, ba BYTEARRAY, ' +
                's TEXT, dd DATE DEFAULT \'2011-03-04\')');
            attempt('wordy-number', 'INSERT INTO t (id, n) VALUES (99, \'12abc\')');
            attempt('number', 'INSERT INTO t (id, n, dd) VALUES (1, \'12\', NULL)');
            attempt('fraction-integer', 'INSERT INTO t (id, i) VALUES (99, 1.5)');
            attempt('integral-integer', 'INSERT INTO t (id, i, dd) VALUES (2, 2.0, NULL)');
            attempt('date', 'INSERT INTO t (id, d, dd) VALUES (3, \'2011-03-04 10:30:05\', NULL)');
            attempt('no-date', 'INSERT INTO t (id, d) VALUES (99, \'no date\')');
            attempt('false', 'INSERT INTO t (id, b, dd) VALUES (4, \'false\', NULL), (5, \'\', NULL)');
            attempt('blob', 'INSERT INTO t (id, ba, dd) VALUES (6, x\'0102\', NULL)');
            attempt('expression', 'INSERT INTO t (id, n, dd) VALUES (7, \'1\' || \'2\', NULL)');
            attempt('wordy-expression', 'INSERT INTO t (id, n) VALUES (99, \'a\' || 1)');
            attempt('select', 'INSERT INTO t (id, d, b, dd) SELECT 8, \'2011-03-04 10:30:00\', \'no\', NULL');
            attempt('update', 'UPDATE t SET b = \'false\' WHERE id = 1');
            attempt('parameter-twice', 'INSERT INTO t (id, b, s, dd) VALUES (9, :v, :v, NULL)', {':v': 'false'});
            attempt('parameter', 'INSERT INTO t (id, b, dd) VALUES (10, :v, NULL)', {':v': ''});
            attempt('parameter-wordy', 'INSERT INTO t (id, n) VALUES (99, :v)', {':v': '12abc'});
            attempt('default', 'INSERT INTO t (id) VALUES (11)');
            for each (var row:Object in run('SELECT * FROM t ORDER BY id').data)
                trace('row ' + row.id + ' ' + [shown(row.n), shown(row.i), shown(row.d), shown(row.b), shown(row.ba),
                                              shown(row.s), shown(row.dd)].join(' | '));
            trigger('own');
            c.close();
            trace('sql ' + file.nativePath);
        }

        private function trigger(label:String):void {
            attempt(label + '-trigger', 'CREATE TRIGGER tr AFTER INSERT ON t BEGIN ' +
                    'UPDATE main.t SET n = n + 1 WHERE id = new.id; END');
        }

        // A database made elsewhere (no stamp of this runtime): the trigger
        // is taken, and runs.
        public function olderDatabase():void {
            var file:File = File.applicationStorageDirectory.resolvePath('old.db');
            c.open(file);
            trigger('old');
            attempt('old-insert', 'INSERT INTO t (id, n) VALUES (1, 41)');
            trace('old ' + run('SELECT n FROM t').data[0].n);
            c.close();
        }
    }
}
