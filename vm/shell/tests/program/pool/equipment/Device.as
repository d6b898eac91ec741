package pool.equipment {
    public interface Device {
        function describe():String;
    }
}
