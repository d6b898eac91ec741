// Writes node's output for a Date script test (vm/lib/tests/scripts/date_*.as)
// as the test's expected output: the program is run as JavaScript after
// dropping its lines marked "// AS3 only", with
//   trace(...)     printing its arguments as strings, space-separated;
//   zone(name)     switching node's local zone ($TZ);
//   the seven text methods writing the runtime's fixed English layouts from
//   node's own fields;
//   the accessor properties (fullYear, monthUTC, time, ...) of the runtime's
//   Date mapped onto node's methods.
// Usage: node date-script-oracle.js PROGRAM.as > PROGRAM.out
'use strict';
const fs = require('fs');
const source = fs.readFileSync(process.argv[2], 'utf8').split('\n')
    .filter(line => !line.includes('// AS3 only')).join('\n');

global.trace = (...values) => process.stdout.write(values.map(v => String(v)).join(' ') + '\n');
global.zone = name => { process.env.TZ = name; };

const { layouts } = require('../../builtins/tests/date-layouts.js');
['toString', 'toDateString', 'toTimeString', 'toLocaleString', 'toLocaleDateString', 'toLocaleTimeString',
 'toUTCString'].forEach((name, kind) => {
    Date.prototype[name] = function () { return layouts(this)[kind]; };
});
Date.prototype.toJSON = function () { return this.toString(); };
for (const [property, field, writable] of [
         ['fullYear', 'FullYear', 1], ['month', 'Month', 1], ['date', 'Date', 1], ['hours', 'Hours', 1],
         ['minutes', 'Minutes', 1], ['seconds', 'Seconds', 1], ['milliseconds', 'Milliseconds', 1],
         ['day', 'Day', 0]]) {
    for (const utc of [false, true]) {
        const get = 'get' + (utc ? 'UTC' : '') + field, set = 'set' + (utc ? 'UTC' : '') + field;
        Object.defineProperty(Date.prototype, property + (utc ? 'UTC' : ''), {
            get() { return this[get](); },
            set: writable ? function (v) { this[set](v); } : undefined,
        });
    }
}
Object.defineProperty(Date.prototype, 'time', { get() { return this.getTime(); }, set(v) { this.setTime(v); } });
Object.defineProperty(Date.prototype, 'timezoneOffset', { get() { return this.getTimezoneOffset(); } });
new Function(source)();
