package pool.equipment {
    public class Pump implements Device {
        private var name:String;
        private var rpm:int;
        public function Pump(name:String, rpm:int) {
            this.name = name;
            this.rpm = rpm;
        }
        public function describe():String { return "pump " + name + " at " + new Speed(rpm).text(); }
    }
}
