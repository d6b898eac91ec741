// What one execution (or one next()) of an SQLStatement gave: the rows
// fetched, the rows changed, whether the rows are all fetched, the row id
// of the last insert.
package zarvel.data {
    public class SQLResult {
        private var _rowID:Number;
        private var _rowsAffected:uint;
        private var _data:Array;
        private var _complete:Boolean;

        public function SQLResult(data:Array = null, rowsAffected:Number = 0, complete:Boolean = true,
                                  lastInsertRowID:Number = 0) {
            _data = data;
            _rowsAffected = uint(int(rowsAffected));
            _complete = complete;
            _rowID = lastInsertRowID;
        }
        public function get data():Array { return _data; }
        public function get rowsAffected():Number { return _rowsAffected; }
        public function get complete():Boolean { return _complete; }
        public function get lastInsertRowID():Number { return _rowID; }
    }
}
