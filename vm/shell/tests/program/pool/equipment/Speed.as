package pool.equipment {
    // Found through its use in Pump.as (same package, no import).
    internal class Speed {
        private var rpm:int;
        public function Speed(rpm:int) { this.rpm = rpm; }
        public function text():String { return rpm + " rpm"; }
    }
}
