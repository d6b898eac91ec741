package pool.units {
    // Cubic metres to litres of a basin of these sides in metres.
    public function litres(length:Number, width:Number, depth:Number):Number {
        return length * width * depth * 1000;
    }
}
