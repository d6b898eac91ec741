// A program in several files, compiled ahead of time into an executable of
// its own (add_aot_program): the classes it uses are found under its
// source-path folder by their packages (pool.equipment.Pump in
// pool/equipment/Pump.as).
import pool.equipment.*;
import pool.units.litres;
import zarvel.utils.ByteArray;

var pump:Pump = new Pump("main", 2400);
var heater:Heater = new Heater(28.5);
var devices:Vector.<Device> = new <Device>[pump, heater];
for each (var d:Device in devices)
    trace(d.describe());
trace("volume", litres(8, 4, 1.5));
var log:ByteArray = new ByteArray();
log.writeUTF(pump.describe());
trace("log bytes", log.length);
