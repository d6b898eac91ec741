package pool.equipment {
    public class Heater implements Device {
        private var target:Number;
        public function Heater(target:Number) { this.target = target; }
        public function describe():String { return "heater set to " + target.toFixed(1) + " C"; }
    }
}
